// The score view's commands: the registrations against the command table
// (ScoreViewCommandTable.tsv), the edit modes and tools, files, history,
// clipboard and the MP3 export, pages, controllers and the view helpers.
#include "Score/Pagging/ScoreWindow/Brevisto4ViewCommands.h"
#include "Score/Pagging/ScoreWindow/ScoreViewTestSupport.h"

#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "UI/View/ViewTestSupport.h"
#include "support/SourceTree.h"

#include "BVQtActionManager.h"
#include "CheckedMessageBox.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "IO/DocumentProperties.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/PaletteMainWindow.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "Score/Pagging/TextEditor.h"
#include "UI/View/ScanViewWindow.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace bv;

namespace {

// One row of the command table: an inclusive range of command ids, who handles them and what their
// update handler sets. A row for a single id carries the same number twice.
struct TableRow
{
    UINT nFirst = 0;
    UINT nLast = 0;
    // "main" marks ids that belong to the palettes' main window entries; the tests treat other
    // values as the score view's own.
    std::string target;
    // "-" means no update handler. "mark", "enable" and "both" name the setters the handler has to
    // call.
    std::string update;
};

// Reads the tab separated table, skipping blank lines and those that start with '#'. An unreadable
// file gives an empty vector, so a caller has to check the size before it trusts a loop over the
// rows.
std::vector<TableRow> ReadCommandTable()
{
    std::vector<TableRow> rows;
    QFile file(bv::test::SourcePath("tests/Score/Pagging/ScoreWindow/ScoreViewCommandTable.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QStringList cells = line.split('\t');
        // A row with a wrong number of cells throws away the rows read so far as well. A half-read
        // table would otherwise look like a shorter but valid one.
        if (cells.size() != 4)
            return {};
        rows.push_back({cells[0].toUInt(), cells[1].toUInt(), cells[2].toStdString(), cells[3].toStdString()});
    }
    return rows;
}

// Records what an update handler sets.
class RecordingCmdUI : public CCmdUI
{
public:
    // The id goes into the base's member, where a handler that serves several ids can look up
    // which one it is asked about.
    explicit RecordingCmdUI(UINT nID) { m_nID = nID; }
    void Enable(BOOL bOn) override
    {
        bEnableCalled = true;
        bEnabled = bOn != FALSE;
    }
    // Check marks and radio marks land in the same two fields, because the table knows just one
    // kind of mark.
    void SetCheck(int nCheck) override
    {
        bMarkCalled = true;
        bMarked = nCheck != 0;
    }
    void SetRadio(BOOL bOn) override
    {
        bMarkCalled = true;
        bMarked = bOn != FALSE;
    }
    // The Called flags tell a handler that set a state from one that left it alone. bEnabled
    // starts as true, so a command whose handler does not call Enable counts as enabled.
    bool bEnableCalled = false;
    bool bEnabled = true;
    bool bMarkCalled = false;
    bool bMarked = false;
};

// Stands in for the scan window while a test runs. It remembers whether it is open and visible;
// everything else is a fixed answer, such as 100 percent zoom and no image, or does nothing.
class FakeScan : public IScanViewWindow
{
public:
    bool IsOpen() const override { return open; }
    void SetOpen(bool b) override { open = b; }
    bool IsVisible() const override { return visible; }
    void Show(bool b) override { visible = b; }
    unsigned GetFlags() const override { return kImageView; }
    void SetViewFlags(unsigned, unsigned) override {}
    void SetZoomMode(int) override {}
    // Zoom mode 0 is reported as set whatever SetZoomMode was given.
    bool IsZoomModeSet(int n) const override { return n == 0; }
    int GetZoomPercent() const override { return 100; }
    CPoint GetRegion() const override { return CPoint(); }
    void SetRegion(CPoint, int) override {}
    CRect GetClientArea() const override { return CRect(0, 0, 100, 80); }
    void LoadImagePage(const char*, int) override {}
    void UnloadImage() override {}
    bool HasImage() const override { return false; }
    CBitmap* GetScaledBitmap(int) override { return nullptr; }
    void SetPainter(IScanViewPainter*) override {}
    IScanViewPainter* GetPainter() const override { return nullptr; }
    void Repaint() override {}
    bool open = false;
    bool visible = false;
};

// Fixture for the view commands: it registers the options and settings the commands read, replaces
// the process-wide hooks and scan window, resets the palette tools and opens a main window.
// TearDown puts the shared state back, so a test may install hooks without cleaning them up.
class ScoreViewCommandsTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        // A return here ends SetUp but not the test, whose body still runs. That is why the window
        // tests ask Started() again before they touch anything.
        if (!Started())
            return;
        // The defaults matter to the tests: the hidden symbols notice starts switched on, for
        // example, which is what makes the first notice appear.
        m_props.RegisterInt(kOptionDisplayUnits, false, 0);
        m_props.RegisterDouble(kOptionZoomCalibration, false, 4.3);
        m_props.RegisterInt(kOptionInitialPanes, false, 0);
        m_props.RegisterInt(kOptionOpenMidiConsole, false, 0);
        m_props.RegisterBool(kOptionShowRecognitionReport, false, false);
        m_props.RegisterBool(kOptionUnifyAfterRecognition, false, false);
        m_props.RegisterBool(kOptionSaveAsAfterRecognition, false, false);
        m_props.RegisterInt(8372, false, 1);
        m_props.RegisterBool(kOptionHiddenSymbolsNotice, false, true);
        m_props.RegisterBool(kOptionShowActiveStaff, false, false);
        m_props.RegisterBool(kOptionShowMargins, false, false);
        // The registrar changes over to the setting set at this point. The entries above are read
        // as options, with GetOptionBool for instance, and those below as settings, with
        // GetSettingDword, so the order of the lines must stay.
        m_props.GetRegistrar().Reset(m_props.GetSettingSet());
        m_props.RegisterDword(kSettingScoreColouring, false, 0);
        m_props.RegisterBool(kSettingLastUsedCycling, false, false);
        m_props.RegisterBool(kSettingLastUsedExplanation, false, true);
        // Tests start with no hook set. The earlier hooks and scan window are kept for TearDown.
        m_oldHooks = SetScoreViewHooks(ScoreViewHooks{});
        m_oldScan = SetScanViewWindow(&m_scan);
        // The tool manager is a singleton, so a tool or mode left by an earlier test would
        // otherwise leak into this one.
        PaletteToolManager::Instance()->ResetState();
        m_pMain = std::make_unique<bvtest::MainWindowScope>();
    }
    void TearDown() override
    {
        // SetUp stops early when the base did not start, so there is nothing of this class to undo
        // in that case.
        if (Started()) {
            // The main window goes first, while the fake scan window and the hooks it may still
            // reach are in place.
            m_pMain.reset();
            SetScanViewWindow(m_oldScan);
            // The hooks installed by tests capture their local variables by reference. Those are
            // gone by now, so the hooks must not outlive the test.
            SetScoreViewHooks(m_oldHooks);
            SetDoModalAnswerHook({});
            PaletteToolManager::Instance()->ResetState();
        }
        scoredoctest::ScoreDocumentTest::TearDown();
    }

    // A new score with its frame and two panes. The document is owned here; the frame and the
    // views are plain pointers and are not deleted by this struct. As a local of the test body it
    // is destroyed before TearDown closes the main window.
    struct Window
    {
        std::unique_ptr<CBrevisto4Doc> pDoc;
        CEMFFrame* pFrame = nullptr;
        CBrevisto4View* pScore = nullptr;
        CBrevisto4View* pImage = nullptr;
        // The score pane must have its editing context too, since most tests work through it.
        bool IsOpen() const { return pFrame && pScore && pImage && pScore->GetContext(); }
    };
    // Builds the document, then the frame, then lets the frame create and update its views. On a
    // failure it returns what it has so far with the remaining pointers null, so callers assert
    // IsOpen() before going on.
    Window OpenNew(const char* pszTemplate = "IDR_ST_SYSTEM_SOLO_PART")
    {
        Window w;
        w.pDoc = NewScore(pszTemplate);
        if (!w.pDoc)
            return w;
        w.pFrame = scoreviewtest::MakeScoreFrame(w.pDoc.get(), *m_pMain);
        if (!w.pFrame)
            return w;
        w.pFrame->InitialUpdateFrame(w.pDoc.get(), TRUE);
        // Events queued while the frame was built are handled now, so that they do not arrive in
        // the middle of a test.
        QCoreApplication::processEvents();
        // Pane 1 holds the score and pane 0 the image.
        w.pScore = scoreviewtest::ScorePane(w.pFrame, 1);
        w.pImage = scoreviewtest::ScorePane(w.pFrame, 0);
        return w;
    }
    static bool Run(CBrevisto4View* pView, UINT nID) { return scoreviewtest::RunScoreViewCommand(pView, nID); }
    // Calls the registered update handlers of the id directly, without the action manager or an
    // active window. An id without an update handler comes back with the recorder's defaults:
    // enabled, not marked and both Called flags false.
    static RecordingCmdUI Update(CBrevisto4View* pView, UINT nID)
    {
        RecordingCmdUI ui(nID);
        for (const CommandRegistration& reg : CBrevisto4View::GetCommandRegistrations())
            if (reg.nID == static_cast<int>(nID) && reg.update)
                reg.update(pView, &ui);
        return ui;
    }
    static DWORD Mode() { return PaletteToolManager::Instance()->GetMode(); }
    // A new text opened in the first bar of the first line, x pixels into its
    // usable width; the editor or null.
    static CTextEditor* OpenTextEditor(ScoreEditingContext* pContext, int x)
    {
        // At 100 percent the x computed below and the zoom handed to FromDevice agree.
        pContext->SetZoom(100.0);
        pContext->SetCursor(pContext->GetPageIndex(), 0, 0);
        pContext->EnsureCursor();
        StaffRowLayout* pRow = pContext->GetCurrentLine()->GetRows().front();
        const CMeasure* pMeasure = pRow->GetMeasure(0);
        // Turns the offset within the bar into a position on the page by adding the row's left
        // edge, the bar's offset in the row and the padding at the bar's start. With these at 50,
        // 0 and 30, an x of 200 becomes 280.
        x += pRow->GetExtent().left + pRow->GetMeasureOffset(0) + pMeasure->GetSystemLeftPadding();
        ScoreDrawContext& dc = pContext->GetDrawContext();
        // The row has to be the current object before PositionToY is called, because the staff
        // position is converted through this draw context.
        dc.SetCurrentObject(pRow);
        pContext->BeginNewText(ClickPoint::FromDevice(x, dc.PositionToY(0x80000 | 0x800C), 100.0), 1);
        return pContext->GetTextEditor();
    }

    // Reset by hand in TearDown instead of being left to the destructor, because the window must
    // go before the hooks are put back.
    std::unique_ptr<bvtest::MainWindowScope> m_pMain;
    ScoreViewHooks m_oldHooks;
    FakeScan m_scan;
    IScanViewWindow* m_oldScan = nullptr;
};

// ---------------------------------------------------------------------------
// The table

TEST_F(ScoreViewCommandsTest, TheRegistrationsEqualTheCommandTableRowByRow)
{
    if (!Started())
        return;
    const std::vector<TableRow> table = ReadCommandTable();
    // Catches an unreadable or malformed table, which arrives here empty, with one clear failure
    // instead of one for each registration further down.
    ASSERT_GT(table.size(), 80u);
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());

    // The map points into regs, which therefore has to stay alive and unchanged until the end of
    // the test.
    std::map<int, const CommandRegistration*> registered;
    const std::vector<CommandRegistration> regs = CBrevisto4View::GetCommandRegistrations();
    for (const CommandRegistration& reg : regs) {
        // Asked before the entry is stored. A second registration of an id is reported and then
        // replaces the first in the map.
        EXPECT_EQ(registered.count(reg.nID), 0u) << "registered twice: " << reg.nID;
        registered[reg.nID] = &reg;
    }
    CScrollZoomView otherTarget; // another view kind
    std::set<int> tableIds;
    for (const TableRow& row : table) {
        // Both ends belong to the range: a row from 10 to 12 checks 10, 11 and 12.
        for (UINT nID = row.nFirst; nID <= row.nLast; ++nID) {
            // Recorded before the target is looked at, so ids of the main window count as known in
            // the last loop too.
            tableIds.insert(static_cast<int>(nID));
            const auto it = registered.find(static_cast<int>(nID));
            if (row.target == "main") {
                EXPECT_TRUE(it == registered.end()) << "the main window's entry registered again: " << nID;
                continue;
            }
            // Stops the test, because the iterator is dereferenced on the next line.
            ASSERT_TRUE(it != registered.end()) << "no handler for " << nID;
            const CommandRegistration& reg = *it->second;
            EXPECT_EQ(reg.nTargetKind, CommandTargetView) << nID;
            EXPECT_TRUE(reg.handler) << nID;
            // Both panes are score views, so a command has to accept either of them, while a plain
            // scroll view must be turned away.
            EXPECT_TRUE(reg.accepts(w.pScore) && reg.accepts(w.pImage)) << nID;
            EXPECT_FALSE(reg.accepts(&otherTarget)) << nID;
            EXPECT_EQ(static_cast<bool>(reg.update), row.update != "-") << "update handler of " << nID;
            if (!reg.update)
                continue;
            // What counts here is which setters the handler calls, not the values, which depend on
            // the state of the new score.
            RecordingCmdUI ui(nID);
            reg.update(w.pScore, &ui);
            const bool bMark = row.update == "mark" || row.update == "both";
            const bool bEnable = row.update == "enable" || row.update == "both";
            // The mark is compared in both directions, the enabled state in one: a row that says
            // "mark" fails if no mark is set, but not if its handler calls Enable as well.
            EXPECT_EQ(ui.bMarkCalled, bMark) << "mark of " << nID;
            if (bEnable)
                EXPECT_TRUE(ui.bEnableCalled) << "enabled state of " << nID;
        }
    }
    // The opposite direction: the rows above found their registrations, and now each registration
    // must find a row.
    for (const auto& [nID, pReg] : registered)
        EXPECT_TRUE(tableIds.count(nID)) << "not in the table: " << nID;
}

// Looks at the action manager's entries instead of the view's own list, since several classes may
// register for one id there. It counts entries by target kind and then checks their order, which
// decides who is asked first.
TEST_F(ScoreViewCommandsTest, TheRegistryHoldsOneViewEntryPerIdBesideThePalettesMainWindowEntries)
{
    if (!Started())
        return;
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    ASSERT_TRUE(pActions);
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // Entries of the kind; for views only those that take a score view
    // (other view classes register some of these ids for themselves).
    const auto countKind = [pActions, &w](UINT nID, int nKind) {
        // An id without an action gives null and counts as zero entries.
        BVQtAction* pAction = pActions->FindAction(static_cast<int>(nID));
        int n = 0;
        for (const CommandEntry& entry : pAction ? pAction->GetEntries() : std::vector<CommandEntry>{})
            n += entry.nTargetKind == nKind && (nKind != CommandTargetView || entry.accepts(w.pScore)) ? 1 : 0;
        return n;
    };
    // The palettes may have registered already in this process. Doing it again unconditionally
    // could add second entries and spoil the counts of one below.
    if (countKind(kCmdSymbolSelection, CommandTargetMainWindow) == 0)
        RegisterPaletteCommands();
    // Called twice on purpose: the second call must add nothing, or the counts of one below would
    // become two.
    CBrevisto4View::RegisterCommands();
    CBrevisto4View::RegisterCommands();
    for (const TableRow& row : ReadCommandTable()) {
        for (UINT nID = row.nFirst; nID <= row.nLast; ++nID) {
            if (row.target == "main") {
                EXPECT_EQ(countKind(nID, CommandTargetView), 0) << nID;
                EXPECT_EQ(countKind(nID, CommandTargetMainWindow), 1) << nID;
            } else {
                // Main window entries are not counted for these rows, because some ids, such as
                // the tools, have one as well.
                EXPECT_EQ(countKind(nID, CommandTargetView), 1) << nID;
            }
        }
    }
    // Save and Save As: the score view's entry first; with another view
    // active it declines and the document's entry behind it runs.
    CScrollZoomView otherView;
    for (UINT nID : {kCmdSave, kCmdSaveAs}) {
        BVQtAction* pAction = pActions->FindAction(static_cast<int>(nID));
        ASSERT_TRUE(pAction && !pAction->GetEntries().empty());
        // The front entry is the one offered the command first, so its place is part of the
        // behaviour and not just its presence.
        const CommandEntry& first = pAction->GetEntries().front();
        EXPECT_EQ(first.nTargetKind, CommandTargetView);
        EXPECT_TRUE(first.accepts(w.pScore));
        for (const CommandEntry& entry : pAction->GetEntries())
            if (entry.nTargetKind == CommandTargetView)
                EXPECT_FALSE(entry.accepts(&otherView) && entry.accepts(w.pScore));
        // Checked when a document entry exists for the id. The target kinds are compared by their
        // order in the enumeration.
        if (countKind(nID, CommandTargetDocument) > 0)
            EXPECT_EQ(pAction->GetEntries().back().nTargetKind >= CommandTargetDocument, true);
    }
    // The tools keep the palette's entry behind the view's.
    EXPECT_EQ(countKind(16400, CommandTargetMainWindow), 1);
    BVQtAction* pTool = pActions->FindAction(16400);
    ASSERT_TRUE(pTool && !pTool->GetEntries().empty());
    EXPECT_EQ(pTool->GetEntries().front().nTargetKind, CommandTargetView);
}

// Records the page bits the commands ask the palette main window to show. There is no selector
// dialog, so GetPaletteSelectorDlg answers null.
class PageRecorder : public IPaletteMainWindow
{
public:
    CPaletteSelectorDlg* GetPaletteSelectorDlg() override { return nullptr; }
    void ShowPaletteSelector(bool) override {}
    void ShowWorkspacePage(UINT nPageBit) override { pages.push_back(nPageBit); }
    std::vector<UINT> pages;
};

// Through the registry: the active score view runs the command and the
// page hook brings the note-editor page forward; Unify Signatures is
// connected twice.
TEST_F(ScoreViewCommandsTest, TriggeredActionsRunOnTheActiveScoreViewAndShowTheNoteEditorPage)
{
    if (!Started())
        return;
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    CBrevisto4View::RegisterCommands();
    PageRecorder workspace;
    // The recorder is a local variable, so the earlier main window has to be put back before the
    // test ends.
    IPaletteMainWindow* pOld = SetPaletteMainWindow(&workspace);
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // The sub window and the view inside it are both made active, since a triggered action carries
    // no view and has to find its target through them.
    m_pMain->Main()->m_pArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w.pFrame->m_hWnd));
    w.pFrame->SetActiveView(w.pScore);
    // Opening and activating the window may have asked for pages already; from here on the list
    // holds just what the command causes.
    workspace.pages.clear();
    BVQtAction* pDot = pActions->FindAction(32848);
    ASSERT_TRUE(pDot);
    pDot->trigger();
    EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), kToolDot);
    // Needed beside the next check, because all_of is true for an empty list.
    EXPECT_FALSE(workspace.pages.empty());
    EXPECT_TRUE(std::all_of(workspace.pages.begin(), workspace.pages.end(), [](UINT n) { return n == 2; }));
    // A command outside the list shows no page of its own.
    workspace.pages.clear();
    pActions->FindAction(63506)->trigger();
    EXPECT_TRUE(workspace.pages.empty());
    // The frame is closed while the recorder is still installed, so a late page request does not
    // reach a window that is gone.
    w.pFrame->DestroyWindow();
    SetPaletteMainWindow(pOld);
}

// ---------------------------------------------------------------------------
// Edit modes and tools

TEST_F(ScoreViewCommandsTest, SelectTwiceReturnsToTheStoredModeOrToInsert)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ChoosePaletteTool(kToolNote4);
    // Delete is set after the tool is chosen. It differs from insert, the fallback mode, so the
    // second Select shows that the earlier mode was really remembered.
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeDelete);
    ASSERT_TRUE(Run(w.pScore, 32855));
    EXPECT_EQ(Mode() & kExclusiveModes, kModeSelect);
    Run(w.pScore, 32855);
    EXPECT_EQ(Mode() & kExclusiveModes, kModeDelete);

    // Select stored as the mode to return to: insert results.
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeSelect);
    PaletteToolManager::Instance()->StoreModeInCurrentState();
    // The view is in select mode and the stored mode is select too. Returning to it would leave
    // the user stuck there, which is why insert is expected.
    Run(w.pScore, 32855);
    EXPECT_EQ(Mode() & kExclusiveModes, kModeInsert);
}

TEST_F(ScoreViewCommandsTest, AutoBeamingAndAutoSpacingChangeOnlyTheirBit)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ChoosePaletteTool(kToolNote8);
    // Delete mode makes it visible if one of the two commands fell back to insert.
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeDelete);
    const UINT nTool = PaletteToolManager::Instance()->GetCurrentTool();
    // The first pair spells out its type so that the list's type can be deduced and the second can
    // be written with braces alone.
    for (const auto& [nID, nBit] : {std::pair<UINT, DWORD>{63506, kModeAutoBeaming}, {63505, kModeAutoSpacing}}) {
        const DWORD nBefore = Mode();
        Run(w.pScore, nID);
        // The exclusive or flips one bit and keeps the rest, so this one comparison covers both
        // the switch and the untouched modes, whether the bit was set or clear before.
        EXPECT_EQ(Mode(), nBefore ^ nBit) << nID;
        EXPECT_TRUE(Update(w.pScore, nID).bMarked == ((Mode() & nBit) != 0)) << nID;
        EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), nTool);
    }
}

TEST_F(ScoreViewCommandsTest, TheLyricToolIsDisabledWhileLyricsAreNeitherShownNorPrinted)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // The tool itself is enabled in the state table, so a disabled answer further down can come
    // from the lyric appearance alone.
    GetToolStateTable().Set(kToolLyric, kToolEnabled);
    w.pDoc->SetOptionInt(docprop::kLyricAppearance, 0);
    EXPECT_TRUE(Update(w.pScore, kToolLyric).bEnabled);
    // This command moves the lyric appearance from 0 to 1, the value at which the tool is refused.
    ASSERT_TRUE(Run(w.pScore, 63544));
    EXPECT_EQ(w.pDoc->GetOptionInt(docprop::kLyricAppearance), 1);
    EXPECT_FALSE(Update(w.pScore, kToolLyric).bEnabled);
    EXPECT_TRUE(Update(w.pScore, 63544).bMarked);
    // Another tool with the same state stays enabled.
    GetToolStateTable().Set(16529, kToolEnabled);
    EXPECT_TRUE(Update(w.pScore, 16529).bEnabled);
}

TEST_F(ScoreViewCommandsTest, ChoosingAToolCommitsAnOpenTextEditorFirst)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ScoreEditingContext* pContext = w.pScore->GetContext();
    CTextEditor* pEditor = OpenTextEditor(pContext, 200);
    ASSERT_TRUE(pEditor);
    // The editor needs some text, so that committing it leaves a step in the history.
    pEditor->InsertChar(U'H', false);
    // Taken after typing, so the growth checked below comes from the commit and not from the typed
    // character.
    const std::size_t nUndoBefore = w.pDoc->GetHistory().UndoCount();
    ASSERT_TRUE(Run(w.pScore, kToolNote4));
    EXPECT_FALSE(pContext->HasTextEditor());
    EXPECT_GT(w.pDoc->GetHistory().UndoCount(), static_cast<int>(nUndoBefore));
    EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), kToolNote4);
    EXPECT_EQ(Mode() & kExclusiveModes, kModeInsert);
}

TEST_F(ScoreViewCommandsTest, HiddenSymbolsShowTheirNoticeOnlyWhenSwitchedOnWithTheOption)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    int nBoxes = 0;
    bool bTick = false;
    SetDoModalAnswerHook([&](CDialog& dialog) {
        // The hook answers each modal dialog, but closes just the box with the tick. Closing it in
        // code keeps the test from waiting for a user.
        if (auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog)) {
            ++nBoxes;
            // bTick is captured by reference, so the change further down applies without
            // installing the hook again.
            pBox->m_nCheck = bTick ? 1 : 0;
            pBox->EndDialog(IDOK);
        }
    });
    std::vector<std::pair<UINT, UINT>> icons;
    ScoreViewHooks hooks;
    hooks.setTabButtonIcon = [&](UINT nPage, UINT nCommand, UINT nIcon) {
        EXPECT_EQ(nCommand, 33159u);
        icons.emplace_back(nPage, nIcon);
    };
    SetScoreViewHooks(hooks);
    // Kept to show that hidden symbols can be switched without leaving the current edit mode.
    const DWORD nExclusive = Mode() & kExclusiveModes;

    Run(w.pScore, 33159);
    EXPECT_TRUE(Mode() & kModeHiddenSymbols);
    EXPECT_EQ(Mode() & kExclusiveModes, nExclusive);
    EXPECT_EQ(nBoxes, 1);
    // One call for each of six pages. Pages are named by bits, the first being 1 and the last 32.
    // Switching on gives icon 33162, switching off gives back 33159.
    ASSERT_EQ(icons.size(), 6u);
    EXPECT_EQ(icons.front(), std::make_pair(1u, 33162u));
    EXPECT_EQ(icons.back(), std::make_pair(32u, 33162u));

    Run(w.pScore, 33159);
    EXPECT_FALSE(Mode() & kModeHiddenSymbols);
    // Still one box: switching off asks nothing.
    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(icons.back(), std::make_pair(32u, 33159u));

    // Ticked: the option goes and the next switch shows nothing.
    bTick = true;
    Run(w.pScore, 33159);
    EXPECT_EQ(nBoxes, 2);
    EXPECT_FALSE(m_props.GetOptionBool(kOptionHiddenSymbolsNotice));
    // Two runs, because the first just switches the symbols off. The second switches them on again
    // and would show the box if the option were still set.
    Run(w.pScore, 33159);
    Run(w.pScore, 33159);
    EXPECT_EQ(nBoxes, 2);
}

TEST_F(ScoreViewCommandsTest, TheKeyToolsFollowTheirRules)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // "A" without a note tool of 1/8 or shorter changes nothing.
    ChoosePaletteTool(kToolNote4);
    // A copy of the whole table, so that a change to any tool's state would show up in the
    // comparison of the bytes.
    const ToolStateTable before = GetToolStateTable();
    const DWORD nMode = Mode();
    Run(w.pScore, 32850);
    EXPECT_EQ(GetToolStateTable().bytes, before.bytes);
    EXPECT_EQ(Mode(), nMode);
    // With one, the beam tools step right, middle, left.
    ChoosePaletteTool(kToolNote8);
    Run(w.pScore, 32850);
    EXPECT_TRUE(GetToolStateTable().IsActive(kToolRightBeam));
    Run(w.pScore, 32850);
    EXPECT_TRUE(GetToolStateTable().IsActive(kToolMiddleBeam));

    // "D": the Dot tool in insert mode, then insert and delete exchange.
    Run(w.pScore, 32848);
    EXPECT_EQ(pTools->GetCurrentTool(), kToolDot);
    EXPECT_EQ(Mode() & kExclusiveModes, kModeInsert);
    Run(w.pScore, 32848);
    // The mask covers the two modes that change places here. Another press would be expected to
    // turn delete into insert again.
    EXPECT_EQ(Mode() & (kModeInsert | kModeDelete), kModeDelete);

    // Escape: properties mode and no tool.
    Run(w.pScore, kCmdEscape);
    EXPECT_EQ(Mode() & kExclusiveModes, kModeProperties);
    EXPECT_EQ(pTools->GetCurrentTool(), 0u);
}

TEST_F(ScoreViewCommandsTest, TheVoiceCommandsSetTheChangeVoiceTargetFromTheirId)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    std::vector<int> voices;
    ScoreViewHooks hooks;
    // Records the voice sent to the buttons, which must match the target kept in the editing
    // context.
    hooks.updateVoiceButtons = [&](int nVoice, bool) { voices.push_back(nVoice); };
    SetScoreViewHooks(hooks);
    // The voice follows from the distance between the ids: 64756 gives 3 and 64758, two further
    // on, gives 5.
    Run(w.pScore, 64756);
    EXPECT_EQ(w.pScore->GetContext()->GetChangeVoiceTarget(), 3);
    Run(w.pScore, 64758);
    EXPECT_EQ(w.pScore->GetContext()->GetChangeVoiceTarget(), 5);
    EXPECT_EQ(voices, (std::vector<int>{3, 5}));
    // Colour by voice enables Voice Color; Voice Visibility switches back.
    Run(w.pScore, 116);
    // The lowest two bits of the setting hold the kind of colouring, so the mask leaves out
    // whatever the other bits contain. Command 116 stores 1 there and 33189 puts 0 back.
    EXPECT_EQ(m_props.GetSettingDword(kSettingScoreColouring) & 3u, 1u);
    EXPECT_TRUE(Update(w.pScore, 32839).bEnabled);
    EXPECT_TRUE(Update(w.pScore, 116).bMarked);
    Run(w.pScore, 33189);
    EXPECT_EQ(m_props.GetSettingDword(kSettingScoreColouring) & 3u, 0u);
    EXPECT_FALSE(Update(w.pScore, 32839).bEnabled);
}

// ---------------------------------------------------------------------------
// Files, history and clipboard

TEST_F(ScoreViewCommandsTest, UndoThenRedoRestoresTheScoreBytes)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    CScore& score = *w.pDoc->GetScore();
    // The score is compared in its saved form, which catches a difference anywhere in what is
    // written to a file.
    const scorefiletest::Bytes before = scorefiletest::SaveScore(score);
    EXPECT_FALSE(Update(w.pScore, 57643).bEnabled);
    ASSERT_TRUE(Run(w.pScore, 32830));
    const scorefiletest::Bytes after = scorefiletest::SaveScore(score);
    // Without a real change the comparisons after undo and redo would hold without proving
    // anything.
    ASSERT_NE(before, after);
    EXPECT_TRUE(Update(w.pScore, 57643).bEnabled);
    // 34110 is enabled together with undo, and 34111 goes with redo in the same way.
    EXPECT_TRUE(Update(w.pScore, 34110).bEnabled);
    Run(w.pScore, 57643);
    EXPECT_EQ(scorefiletest::SaveScore(score), before);
    EXPECT_TRUE(Update(w.pScore, 57644).bEnabled);
    Run(w.pScore, 57644);
    EXPECT_EQ(scorefiletest::SaveScore(score), after);
    // After the redo nothing is left to redo, so the command must be disabled again.
    EXPECT_FALSE(Update(w.pScore, 34111).bEnabled);
}

TEST_F(ScoreViewCommandsTest, PasteTwiceLeavesPasteModeSet)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    int nArmed = 0;
    ScoreViewHooks hooks;
    hooks.armClipboardPaste = [&] { ++nArmed; };
    SetScoreViewHooks(hooks);
    Run(w.pScore, 57637);
    EXPECT_EQ(Mode() & kExclusiveModes, kModePaste);
    // Unlike Select, a second paste does not toggle the mode, and the clipboard is armed anew each
    // time.
    Run(w.pScore, 57637);
    EXPECT_EQ(Mode() & kExclusiveModes, kModePaste);
    EXPECT_EQ(nArmed, 2);
    Run(w.pScore, 57639);
    EXPECT_EQ(Mode() & kExclusiveModes, kModePasteReplace);
}

TEST_F(ScoreViewCommandsTest, EraseWithTheTextEditorOpenDeletesEditorTextOnly)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ScoreEditingContext* pContext = w.pScore->GetContext();
    CTextEditor* pEditor = OpenTextEditor(pContext, 200);
    ASSERT_TRUE(pEditor);
    for (char32_t ch : {U'H', U'i'})
        pEditor->InsertChar(ch, false);
    // The caret stands between the two letters, so erasing takes the "i" behind it and leaves "H".
    pEditor->SetCaret(1, 0);
    // Both snapshots are taken with the text already typed, so they isolate the effect of the
    // erase command.
    const scorefiletest::Bytes before = scorefiletest::SaveScore(*w.pDoc->GetScore());
    const int nUndo = w.pDoc->GetHistory().UndoCount();
    ASSERT_TRUE(Run(w.pScore, 57632));
    // The pointer to the editor is used again below and is valid just as long as the editor stays
    // open.
    ASSERT_TRUE(pContext->HasTextEditor());
    // The selection runs past the end of the text on purpose: it picks up whatever is left, so an
    // "i" that survived would be seen.
    pEditor->SetSelection(0, 0, 5, 0);
    EXPECT_EQ(std::string(pEditor->GetSelectedText().GetString()), "H");
    EXPECT_EQ(w.pDoc->GetHistory().UndoCount(), nUndo);
    EXPECT_EQ(scorefiletest::SaveScore(*w.pDoc->GetScore()), before);
}

TEST_F(ScoreViewCommandsTest, ExportDefaultNames)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    struct Case
    {
        const char* path;
        const char* mp3;
    };
    // The three paths cover a name without an extension, one whose extension is replaced, and a
    // dot in the folder name, which must not be mistaken for the start of an extension.
    for (const Case& c : {Case{"/music/score", "/music/score.mp3"}, Case{"/music/score.enf", "/music/score.mp3"},
                          Case{"/music/a.b/score", "/music/a.b/score.mp3"}}) {
        w.pDoc->SetPathName(c.path, FALSE);
        EXPECT_EQ(std::string(Mp3ExportDefaultPath(w.pDoc.get()).GetString()), c.mp3) << c.path;
        // The MusicXML proposal is the same path without an extension. Cutting the four characters
        // of ".mp3" turns "/music/score.mp3" into "/music/score".
        EXPECT_EQ(std::string(MusicXmlExportDefaultPath(w.pDoc.get()).GetString()),
                  std::string(c.mp3).substr(0, std::string(c.mp3).size() - 4))
            << c.path;
    }
}

TEST_F(ScoreViewCommandsTest, SaveAsMusicXmlProposesTheScoresNameThenSaysItIsNotAvailable)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // With no path set, the proposed file name has to come from the score itself.
    ASSERT_TRUE(w.pDoc->GetPathName().IsEmpty());
    std::vector<FileDialogRequest> requests;
    const QString target = TempPath("out.xml");
    // Keeps a copy of the request and then answers it with a path, as if the user had confirmed
    // the dialog.
    const FileDialogAnswerHook old = SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        requests.push_back(request);
        request.chosen = QStringList{target};
    });
    m_boxes.clear();
    ASSERT_TRUE(Run(w.pScore, kCmdSaveMusicXml));
    // Put back at once, because the hook refers to local variables and TearDown of this class does
    // not reset it.
    SetFileDialogAnswerHook(old);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::SaveAs);
    EXPECT_EQ(QFileInfo(requests[0].startPath).fileName(), QStringLiteral("Sonata"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, std::string(MusicXmlUnavailableText().GetString()));
    // Although a path was chosen, no file may appear there.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(Update(w.pScore, kCmdSaveMusicXml).bEnabled);
}

// Adds small file helpers to the command fixture, for checks on what an export leaves on disk.
class Mp3ExportTest : public ScoreViewCommandsTest
{
protected:
    // Files of the folder other than the target.
    QStringList Leftovers(const QString& folder, const QString& target) const
    {
        // Hidden files are listed too, otherwise a temporary file with a hidden name would go
        // unnoticed.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(target).fileName());
        return names;
    }
    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // Opening for writing empties an existing file first. A short write counts as a failure.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        // A missing file reads as empty, so a lost target shows up as a difference in the
        // comparison and not as a crash.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Save as MP3 runs the sound layer's export in one job ("Exporting to MP3")
// that writes a file of its own beside the target: only a complete file of a
// job that was not cancelled replaces the target; a render or an encoding
// that fails, or a cancel, leaves the target as it was, says so and leaves
// no other file.
TEST_F(Mp3ExportTest, OnlyACompleteExportReplacesTheTargetAndNothingElseStays)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    const QString folder = TempPath("export");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/song.mp3";

    // Records the jobs and cancels on request.
    class Runner : public IScoreProgressRunner, public IScoreProgress
    {
    public:
        // Runs the job at once on the calling thread and hands itself over as the progress, so the
        // hook can check that it received this very object.
        bool Run(const CString& strText, const ScoreProgressJob& job) override
        {
            texts.push_back(strText.GetString());
            return job(this);
        }
        void BeginSubRange(int) override {}
        void Step(int) override {}
        void EndSubRange() override {}
        // Constant during a case: the export hook does not look at it and finishes its file, so
        // the cancel has to be noticed after the export has returned.
        bool IsCancelled() const override { return bCancelled; }
        std::vector<std::string> texts;
        bool bCancelled = false;
    } runner;
    IScoreProgressRunner* pOldRunner = SetScoreProgressRunner(&runner);

    struct Case
    {
        const char* name;
        const char* written; // by the export into its file; null: nothing
        bool bExported;
        bool bCancelled;
    };
    // The written text and the result vary separately. The second case leaves a partial file and
    // reports failure; the third leaves a complete file and reports success, yet is cancelled.
    const Case cases[] = {
        {"the render fails", nullptr, false, false},
        {"the encoding fails half way", "half", false, false},
        {"cancelled after a complete file", "ID3 complete", true, true},
        {"complete", "ID3 complete", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from known contents, so an untouched target can be told from a replaced
        // one.
        ASSERT_TRUE(WriteFile(target, "previous"));
        std::vector<QString> files;
        ScoreViewHooks hooks;
        // Takes the place of the sound layer: it notes the file name it was given, writes the
        // case's text there if there is one and returns the case's result.
        hooks.exportMp3 = [&](CBrevisto4Doc* pDoc, const CString& strMp3, IScoreProgress* pProgress) {
            EXPECT_EQ(pDoc, w.pDoc.get());
            EXPECT_EQ(pProgress, &runner) << "the job's progress";
            files.push_back(strMp3.ToQString());
            if (c.written)
                WriteFile(strMp3.ToQString(), c.written);
            return c.bExported;
        };
        SetScoreViewHooks(hooks);
        runner.texts.clear();
        runner.bCancelled = c.bCancelled;
        // Answers the save dialog with the target path.
        m_saveAsAnswer = target;
        m_boxes.clear();
        ASSERT_TRUE(Run(w.pScore, kCmdSaveMp3));
        EXPECT_EQ(runner.texts, std::vector<std::string>{"Exporting to MP3"}) << "one job";
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(QFileInfo(files[0]).absolutePath(), QFileInfo(target).absolutePath()) << "beside the target";
        // The export must work on a file with another name, so that a half-written result does not
        // touch the target.
        EXPECT_NE(QFileInfo(files[0]).fileName(), QFileInfo(target).fileName());
        // Both conditions count: the cancelled case has bExported true and still keeps "previous",
        // while the last case replaces it.
        const bool bReplaced = c.bExported && !c.bCancelled;
        if (bReplaced) {
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_EQ(ReadFile(target), QByteArray("ID3 complete"));
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, "Exporting to MP3 failed");
            EXPECT_EQ(ReadFile(target), QByteArray("previous"));
        }
        EXPECT_TRUE(Leftovers(folder, target).isEmpty()) << Leftovers(folder, target).join(',').toStdString();
    }
    // The direct call answers the same way.
    ScoreViewHooks complete;
    complete.exportMp3 = [&](CBrevisto4Doc*, const CString& strMp3, IScoreProgress*) {
        return WriteFile(strMp3.ToQString(), "ID3 again");
    };
    SetScoreViewHooks(complete);
    runner.bCancelled = false;
    m_boxes.clear();
    EXPECT_TRUE(ExportScoreToMp3(w.pDoc.get(), CString(target)));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(target), QByteArray("ID3 again"));
    // A missing document and an empty path are refused with false, even though the hook installed
    // here would succeed.
    EXPECT_FALSE(ExportScoreToMp3(nullptr, CString(target)));
    EXPECT_FALSE(ExportScoreToMp3(w.pDoc.get(), CString()));

    // Without the sound layer the export fails the same way, without a job.
    SetScoreViewHooks(ScoreViewHooks{});
    runner.texts.clear();
    m_boxes.clear();
    Run(w.pScore, kCmdSaveMp3);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Exporting to MP3 failed");
    EXPECT_EQ(ReadFile(target), QByteArray("ID3 again"));
    EXPECT_TRUE(runner.texts.empty());
    EXPECT_TRUE(Leftovers(folder, target).isEmpty());
    // The runner is a local object and must not stay registered after the test.
    SetScoreProgressRunner(pOldRunner);
}

TEST_F(ScoreViewCommandsTest, AssociateImageFilesWithOkMarksTheDocumentModified)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // Cleared first, so that the flag seen later is the effect of the command.
    w.pDoc->SetModifiedFlag(FALSE);
    // The hook captures this by reference, so one hook plays both the cancelled and the confirmed
    // dialog.
    INT_PTR nAnswer = IDCANCEL;
    ScoreViewHooks hooks;
    hooks.associateImages = [&](CBrevisto4Doc* pDoc) {
        EXPECT_EQ(pDoc, w.pDoc.get());
        // Like the dialog, the hook changes the score on OK and leaves it alone on Cancel.
        if (nAnswer == IDOK)
            pDoc->GetScore()->SetPageImage(0, 0, "/pictures/page.tif", 1);
        return nAnswer;
    };
    SetScoreViewHooks(hooks);
    Run(w.pScore, kCmdAssociateImages);
    EXPECT_FALSE(w.pDoc->IsModified());
    nAnswer = IDOK;
    Run(w.pScore, kCmdAssociateImages);
    EXPECT_TRUE(w.pDoc->IsModified());
    EXPECT_TRUE(w.pDoc->GetScore()->HasPageImages());
    // Image Info follows the current page's image.
    std::vector<std::pair<std::string, int>> shown;
    // Added to the same set of hooks. The path stored by the first hook must come back here, with
    // page number 0.
    hooks.showImageInfo = [&](const CString& strPath, int nPage) { shown.emplace_back(strPath.GetString(), nPage); };
    SetScoreViewHooks(hooks);
    EXPECT_TRUE(Update(w.pScore, kCmdImageInfo).bEnabled);
    Run(w.pScore, kCmdImageInfo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(std::string("/pictures/page.tif"), 0));
}

// ---------------------------------------------------------------------------
// Pages, display and controllers

TEST_F(ScoreViewCommandsTest, PageCommandsOnTheOnlyPage)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ScoreEditingContext* pContext = w.pScore->GetContext();
    // The checks below hold for a score of one page, so this is made sure first.
    ASSERT_FALSE(pContext->HasNextPage());
    EXPECT_FALSE(Update(w.pScore, kCmdNextPage).bEnabled);
    EXPECT_FALSE(Update(w.pScore, kCmdPreviousPage).bEnabled);
    // Previous page on the first page still scrolls to it.
    w.pScore->ScrollToPoint(CPoint(40, 60), 2, FALSE);
    const CPoint scrolled = w.pScore->GetScrollPosition();
    Run(w.pScore, kCmdPreviousPage);
    EXPECT_EQ(pContext->GetPageIndex(), 0);
    const CPoint origin = pContext->GetPageOrigin(TRUE);
    const CPoint now = w.pScore->GetScrollPosition();
    // The second half allows for a pane large enough that the scroll above had no effect and the
    // position stayed at 0, 0.
    EXPECT_TRUE(now != scrolled || scrolled == CPoint(0, 0));
    // A page origin left of zero cannot be scrolled to, so the limit is at least 0: an origin of
    // -20 gives 0, one of 15 gives 15.
    EXPECT_LE(now.x, std::max(0, static_cast<int>(origin.x)));
}

TEST_F(ScoreViewCommandsTest, MeasureNumbersTwiceRestoresTheModeBefore)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // Mode 2 is set explicitly, so that its return after the second run shows it was remembered
    // while the numbers were off.
    w.pDoc->SetOptionInt(docprop::kMeasureNumbers, 2);
    Run(w.pScore, 63591);
    EXPECT_EQ(w.pDoc->GetOptionInt(docprop::kMeasureNumbers), 0);
    EXPECT_FALSE(Update(w.pScore, 63591).bMarked);
    Run(w.pScore, 63591);
    EXPECT_EQ(w.pDoc->GetOptionInt(docprop::kMeasureNumbers), 2);
    EXPECT_TRUE(Update(w.pScore, 63591).bMarked);
    // Part names take 0, 1, 2, 4, 5, 3 and mark the document modified.
    w.pDoc->SetModifiedFlag(FALSE);
    Run(w.pScore, 63583);
    // The stored value is not the place in the list: counted from 0, place 3 of 0, 1, 2, 4, 5, 3
    // holds 4.
    EXPECT_EQ(w.pDoc->GetOptionInt(docprop::kPartNames), 4);
    EXPECT_TRUE(w.pDoc->IsModified());
    EXPECT_TRUE(Update(w.pScore, 63583).bMarked);
    EXPECT_FALSE(Update(w.pScore, 63585).bMarked);
}

TEST_F(ScoreViewCommandsTest, VelocityChosenTwiceShowsThenHidesItsCurvesWithHiddenSymbols)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    ChoosePaletteTool(kToolNote4);
    // Without this the switch to hidden symbols below would prove nothing.
    ASSERT_FALSE(Mode() & kModeHiddenSymbols);
    EXPECT_TRUE(Update(w.pScore, kCmdInvisibleControllers).bMarked);
    Run(w.pScore, 32988);
    EXPECT_TRUE(Update(w.pScore, kCmdLineViewControllers).bMarked);
    EXPECT_TRUE(Update(w.pScore, 32988).bMarked);
    EXPECT_TRUE(Mode() & kModeHiddenSymbols);
    // Choosing the velocity curves leaves none of the exclusive edit modes set, not even the
    // insert mode of the note tool.
    EXPECT_EQ(Mode() & kExclusiveModes, 0u);
    // From the image pane it reaches the score pane.
    Run(w.pImage, 32988);
    EXPECT_TRUE(Update(w.pScore, kCmdInvisibleControllers).bMarked);
    EXPECT_FALSE(Update(w.pScore, 32988).bMarked);
    EXPECT_FALSE(Mode() & kModeHiddenSymbols);
}

TEST_F(ScoreViewCommandsTest, NormalizeFactorsFollowTheIds)
{
    // Needs no window and no Started() check, because NormalizeFactor is static. The factor grows
    // by 0.2 with each id, from 0.2 for 33140 to 0.8 for 33143, and the ids four higher repeat the
    // same values.
    for (UINT nID = 33140; nID <= 33143; ++nID) {
        EXPECT_DOUBLE_EQ(ScoreEditingContext::NormalizeFactor(nID), 0.2 * (nID - 33139));
        EXPECT_DOUBLE_EQ(ScoreEditingContext::NormalizeFactor(nID + 4), 0.2 * (nID - 33139));
    }
    // A written-out value, independent of the formula in the loop: 33142 is the third id, so 3
    // times 0.2. The comparison allows for the rounding of doubles.
    EXPECT_DOUBLE_EQ(ScoreEditingContext::NormalizeFactor(33142), 0.6);
}

TEST_F(ScoreViewCommandsTest, PageViewsSetTheScoresModeAndTheirMarks)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // The modes do not follow the order of the ids. Each step asks for a mode other than the one
    // before it, so every run has to change something.
    for (const auto& [nID, nMode] : {std::pair<UINT, int>{905, 1}, {903, 2}, {904, 0}}) {
        Run(w.pScore, nID);
        EXPECT_EQ(w.pDoc->GetScore()->GetViewMode(), nMode);
        EXPECT_TRUE(Update(w.pScore, nID).bMarked);
        // 902 is a neighbouring id that none of these three modes may mark.
        EXPECT_FALSE(Update(w.pScore, 902).bMarked);
    }
}

// Format Score, and its hand-over to the page setup and back, run the
// view's playback check afterwards as a click does: an open play range
// dialog is pointed at the score's sequence once per check.
TEST_F(ScoreViewCommandsTest, FormatScoreAndTheDialogSwitchPointAnOpenPlayRangeDialog)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    std::vector<CMidi*> pointed;
    // Starts from the current hooks and replaces two of them, so the other document commands keep
    // working as before.
    ScoreDocumentCommandHooks hooks = GetScoreDocumentCommandHooks();
    hooks.isPlayRangeDialogOpen = [] { return true; };
    // Notes the sequence at each check, so the length of the list is the number of checks.
    hooks.pointPlayRangeDialog = [&pointed](CMidi* pMidi) {
        pointed.push_back(pMidi);
        return true;
    };
    const ScoreDocumentCommandHooks oldHooks = SetScoreDocumentCommandHooks(hooks);
    INT_PTR nFormatAnswer = IDCANCEL;
    ScoreEditDialogs dialogs = GetScoreEditDialogs();
    // The answer is read through a reference when the dialog is asked for, so each case can set
    // its own.
    dialogs.format = [&nFormatAnswer](FormatDialogValues&) { return nFormatAnswer; };
    dialogs.pageSetup = [](PageSetupDialogValues&) { return static_cast<INT_PTR>(IDCANCEL); };
    const ScoreEditDialogs oldDialogs = SetScoreEditDialogs(dialogs);
    struct Case
    {
        const char* name;
        INT_PTR formatAnswer;
        std::size_t checks;
    };
    // Answer 10 hands Format Score to the page setup, which hands it back
    // without its dialog: that switch checks once more.
    for (const Case& c : {Case{"cancelled", IDCANCEL, 1}, Case{"switched to the page setup", 10, 2}}) {
        SCOPED_TRACE(c.name);
        pointed.clear();
        nFormatAnswer = c.formatAnswer;
        Run(w.pScore, 32947);
        // Compares the number of calls and their argument together: for the switched case the list
        // must hold the score's sequence twice.
        EXPECT_EQ(pointed, std::vector<CMidi*>(c.checks, w.pScore->GetMidi()));
    }
    // Dialogs and document hooks are not covered by TearDown, and they refer to local variables,
    // so they are put back here.
    SetScoreEditDialogs(oldDialogs);
    SetScoreDocumentCommandHooks(oldHooks);
}

// ---------------------------------------------------------------------------
// Helpers

TEST_F(ScoreViewCommandsTest, AZoomWithThePartnerFlagZoomsTheOtherPaneOnce)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // With the flag TRUE both panes end at 2.0. The second call passes FALSE and takes the image
    // pane to 1.0 while the score pane keeps 2.0.
    w.pImage->ZoomAbout(2.0, CPoint(100, 100), 0, TRUE);
    EXPECT_DOUBLE_EQ(w.pImage->GetZoom(), 2.0);
    EXPECT_DOUBLE_EQ(w.pScore->GetZoom(), 2.0);
    w.pImage->ZoomAbout(1.0, CPoint(100, 100), 0, FALSE);
    EXPECT_DOUBLE_EQ(w.pImage->GetZoom(), 1.0);
    EXPECT_DOUBLE_EQ(w.pScore->GetZoom(), 2.0);
}

TEST_F(ScoreViewCommandsTest, OkNewOfTheSystemManagerLeavesTheSourceUnchanged)
{
    if (!Started())
        return;
    Window w = OpenNew();
    ASSERT_TRUE(w.IsOpen());
    // The target document is made up front and stays owned by the test; the hook below hands out a
    // plain pointer to it.
    std::unique_ptr<CBrevisto4Doc> pNew = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pNew);
    const scorefiletest::Bytes sourceBefore = scorefiletest::SaveScore(*w.pDoc->GetScore());
    const scorefiletest::Bytes newBefore = scorefiletest::SaveScore(*pNew->GetScore());
    int nStart = -1;
    ScoreViewHooks hooks;
    // Plays the dialog: it notes the start page, fills in the change to apply and returns 6, the
    // answer that sends the change to a new document.
    hooks.systemManager = [&](ScoreEditingContext&, int nStartPage,
                              std::function<void(CPart*, EditTransaction&)>& apply) -> INT_PTR {
        nStart = nStartPage;
        // The change runs later, on the part it is given, so it must not depend on the source
        // score.
        apply = [](CPart* pPart, EditTransaction& t) { pPart->SetFirstIndent(&t, 720); };
        return 6;
    };
    hooks.createDocumentFromPart = [&](CBrevisto4Doc* pSource, int nPart) {
        EXPECT_EQ(pSource, w.pDoc.get());
        EXPECT_EQ(nPart, 0);
        return pNew.get();
    };
    SetScoreViewHooks(hooks);
    // Started from the image pane with page 2, which has to reach the dialog unchanged.
    w.pImage->RunSystemManager(2);
    EXPECT_EQ(nStart, 2);
    EXPECT_EQ(scorefiletest::SaveScore(*w.pDoc->GetScore()), sourceBefore);
    // The indent must show up in the new score's bytes, while the source's bytes and history stay
    // as they were.
    EXPECT_NE(scorefiletest::SaveScore(*pNew->GetScore()), newBefore);
    EXPECT_FALSE(pNew->GetHistory().CanUndo()) << "the new document starts with the changes";
    EXPECT_FALSE(w.pDoc->GetHistory().CanUndo());
}

TEST_F(ScoreViewCommandsTest, TheDrumPatternBannerIsItsForm)
{
    if (!Started())
        return;
    QWidget host;
    // The host becomes the parent and deletes the banner with itself, so the pointer is not freed
    // here.
    QWidget* pBanner = MakeDrumPatternBanner(&host);
    ASSERT_TRUE(pBanner);
    EXPECT_EQ(pBanner->objectName(), QStringLiteral("CDrumPatternBanner"));
    EXPECT_TRUE(pBanner->autoFillBackground());
    auto* pGrid = qobject_cast<QGridLayout*>(pBanner->layout());
    ASSERT_TRUE(pGrid);
    EXPECT_EQ(pGrid->objectName(), QStringLiteral("gridLayout"));
    // Four spacers and three buttons take turns: spacers in columns 0, 2, 4 and 6, buttons in 1, 3
    // and 5.
    EXPECT_EQ(pGrid->columnCount(), 7);
    const char* names[] = {"btnOpenMap", "btnSavePattern", "btnCancel"};
    for (int i = 0; i < 3; ++i) {
        // The column is 1 + 2 * i, which gives 1, 3 and 5; the spacer in front of each button sits
        // at 2 * i.
        auto* pButton = qobject_cast<QPushButton*>(pGrid->itemAtPosition(0, 1 + 2 * i)->widget());
        ASSERT_TRUE(pButton);
        EXPECT_EQ(pButton->objectName(), QString::fromLatin1(names[i]));
        EXPECT_TRUE(pGrid->itemAtPosition(0, 2 * i)->spacerItem());
    }
    pBanner->show();
    pBanner->findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(pBanner->isVisible());
}

} // namespace
