// Application flow: a test application with an MDI main window, a document
// template, documents and scroll views, driven through the framework's own
// paths (open, second window, titles, close with the save question, save
// as, failed open, command routing, exit).
#include "AfxExceptions.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CommonDialogs.h"
#include "GDI/DC.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "IO/Archive.h"
#include "IO/File.h"
#include "MDIFrameWnd.h"
#include "ScrollView.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;

constexpr UINT kAppFlowDocResource = 3101;
constexpr UINT kAppFlowMainResource = 3102;

// Commands of the routing test: each level handles the ones marked for it.
constexpr UINT kAppFlowCmdViewDoc = 41001;  // view and document
constexpr UINT kAppFlowCmdDocFrame = 41002; // document and child frame
constexpr UINT kAppFlowCmdFrameApp = 41003; // child frame and application
constexpr UINT kAppFlowCmdAppOnly = 41004;  // application
// No message map here has an entry for this one, so it must pass through the whole chain and come
// back unhandled.
constexpr UINT kAppFlowCmdNobody = 41005;

// Each command handler appends the name of its level here. The handlers have no pointer to the
// fixture, so the list is one static shared by them all; a test clears it before it sends a
// command.
std::vector<std::string>& appFlowRoute()
{
    static std::vector<std::string> s_route;
    return s_route;
}

// Stands in for the program's string resources once SetUp has installed it. The document entry is
// a list of fields separated by line breaks: the first is empty, "Score" is the base of new titles
// such as "Score1", and ".enf" is the extension that Save As proposes. An id outside the table
// gives an empty string.
CString appFlowResourceText(UINT id)
{
    static const std::map<UINT, const char*> table = {
        {kAppFlowDocResource, "\nScore\nScore\nENF Files (*.enf)\n.enf"},
        {kAppFlowMainResource, "Flow"},
        {61443, "untitled"},
        {61697, "%1 was not found."},
        {61699, "Save changes to %1?"},
        {61858, "File was not found"},
    };
    auto it = table.find(id);
    return CString(it == table.end() ? "" : it->second);
}

// A document of one text line.
class AppFlowDoc : public CDocument
{
    DECLARE_DYNCREATE(AppFlowDoc)
    DECLARE_MESSAGE_MAP()
public:
    // The constructor and destructor keep a count of living objects, as in the view and the child
    // frame, so a test can tell that a close really destroyed them. Documents on the stack in
    // writeSong and readSong count too while they are in scope.
    AppFlowDoc() { ++s_live; }
    ~AppFlowDoc() override { --s_live; }

    void Serialize(CArchive& ar) override
    {
        if (ar.IsLoading())
            ar >> m_text;
        else
            ar << m_text;
    }
    void DeleteContents() override { m_text = ""; }
    // Replaces the base version without calling it. When the file cannot be opened, the cause is
    // reported to the user and FALSE tells the caller that nothing was saved.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override
    {
        CFileException fe;
        CFile* pFile = GetFile(lpszPathName, CFile::modeCreate | CFile::modeWrite, &fe);
        if (!pFile) {
            ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
            return FALSE;
        }
        // The archive buffers its output, so Close has to come before the file is released. With
        // bNoFlushOnDelete the destructor writes nothing if an exception leaves this function
        // early; only the explicit Close flushes.
        CArchive ar(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Close();
        ReleaseFile(pFile, FALSE);
        return TRUE;
    }

    void OnCloseDocument() override
    {
        // Whether the user still sees the main window while this closes.
        CWnd* pMain = AfxGetMainWnd();
        // Noted before the base call, because that call can delete this document. The list is
        // static for the same reason: the test reads it when the documents are gone.
        s_mainShownAtClose.push_back(pMain && pMain->m_hWnd && pMain->m_hWnd->isVisible());
        CDocument::OnCloseDocument();
    }

    void OnViewDoc() { appFlowRoute().push_back("document"); }
    void OnDocFrame() { appFlowRoute().push_back("document"); }

    CString m_text;
    static int s_live;
    static std::vector<bool> s_mainShownAtClose;
};
int AppFlowDoc::s_live = 0;
std::vector<bool> AppFlowDoc::s_mainShownAtClose;
IMPLEMENT_DYNCREATE(AppFlowDoc, CDocument)
BEGIN_MESSAGE_MAP(AppFlowDoc, CDocument)
ON_COMMAND(kAppFlowCmdViewDoc, OnViewDoc)
ON_COMMAND(kAppFlowCmdDocFrame, OnDocFrame)
END_MESSAGE_MAP()

class AppFlowView : public CScrollView
{
    DECLARE_DYNCREATE(AppFlowView)
    DECLARE_MESSAGE_MAP()
public:
    AppFlowView() { ++s_live; }
    ~AppFlowView() override { --s_live; }

    void OnDraw(CDC*) override {}
    // Counts its calls so that tests can require exactly one initial update per view, also after a
    // second frame has been opened on the same document.
    void OnInitialUpdate() override
    {
        ++m_initialUpdates;
        SetScrollSizes(MM_TEXT, CSize(600, 800));
        CScrollView::OnInitialUpdate();
    }
    void OnViewDoc() { appFlowRoute().push_back("view"); }

    int m_initialUpdates = 0;
    static int s_live;
};
int AppFlowView::s_live = 0;
IMPLEMENT_DYNCREATE(AppFlowView, CScrollView)
BEGIN_MESSAGE_MAP(AppFlowView, CScrollView)
ON_COMMAND(kAppFlowCmdViewDoc, OnViewDoc)
END_MESSAGE_MAP()

class AppFlowChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(AppFlowChildFrame)
    DECLARE_MESSAGE_MAP()
public:
    AppFlowChildFrame() { ++s_live; }
    ~AppFlowChildFrame() override { --s_live; }
    void OnDocFrame() { appFlowRoute().push_back("frame"); }
    void OnFrameApp() { appFlowRoute().push_back("frame"); }
    static int s_live;
};
int AppFlowChildFrame::s_live = 0;
IMPLEMENT_DYNCREATE(AppFlowChildFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(AppFlowChildFrame, CMDIChildWnd)
ON_COMMAND(kAppFlowCmdDocFrame, OnDocFrame)
ON_COMMAND(kAppFlowCmdFrameApp, OnFrameApp)
END_MESSAGE_MAP()

// The main window: a QMainWindow with an MDI area, owned by the frame.
class AppFlowMainFrame : public CMDIFrameWnd
{
public:
    // The window takes ownership of the MDI area as its central widget, and m_bOwnsWidget makes
    // the frame responsible for the window. The frame registers itself as the main window here,
    // before LoadFrame runs; exitApp relies on that pointer later.
    AppFlowMainFrame()
    {
        m_pWindow = new QMainWindow;
        m_pArea = new BVQtMdiArea;
        m_pWindow->setCentralWidget(m_pArea);
        m_pWindow->resize(640, 480);
        Attach(m_pWindow);
        m_bOwnsWidget = true;
        // Closing the main window reaches OnClose.
        InstallEventFilter({static_cast<int>(QEvent::Close)});
        AfxGetModuleState()->m_pMainWnd = this;
    }
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    QMdiArea* GetMDIArea() const override { return m_pArea; }

    // QPointers turn null by themselves when Qt deletes the widgets, which can happen before this
    // object goes.
    QPointer<QMainWindow> m_pWindow;
    QPointer<QMdiArea> m_pArea;
};

class AppFlowApp : public CWinApp
{
    DECLARE_MESSAGE_MAP()
public:
    AppFlowApp(int& argc, char** argv) : CWinApp("Brevisto Flow Test", argc, argv) {}

    // The template must exist before a document can be opened, and m_pMainWnd is set only after
    // LoadFrame has succeeded, so MainFrame() stays null when the start fails.
    BOOL InitInstance() override
    {
        CWinApp::InitInstance();
        m_pFilter = new GlobalEventFilter(this);
        // A filter on the application object sees the events of the objects in its thread, which
        // is how posted tasks get run. ExitInstance takes it off again.
        installEventFilter(m_pFilter);
        m_pTemplate = new CMultiDocTemplate(kAppFlowDocResource, RUNTIME_CLASS(AppFlowDoc),
                                            RUNTIME_CLASS(AppFlowChildFrame), RUNTIME_CLASS(AppFlowView));
        AddDocTemplate(m_pTemplate);
        auto* pMain = new AppFlowMainFrame;
        if (!pMain->LoadFrame(kAppFlowMainResource, 0xCF8000, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = pMain;
        pMain->m_pWindow->show();
        return TRUE;
    }

    int ExitInstance() override
    {
        removeEventFilter(m_pFilter);
        ++m_exits;
        return CWinApp::ExitInstance();
    }

    // A file that is already open gives back its document, without a second load or frame. A null
    // name skips that search and makes a new untitled document. The result is null when opening
    // fails.
    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override
    {
        CDocument* pOpen = nullptr;
        if (lpszFileName && m_pTemplate->MatchDocType(lpszFileName, pOpen) == CDocTemplate::yesAlreadyOpen)
            return pOpen;
        return m_pTemplate->OpenDocumentFile(lpszFileName, TRUE);
    }

    void OnFrameApp() { appFlowRoute().push_back("application"); }
    void OnAppOnly() { appFlowRoute().push_back("application"); }

    // The cast holds because InitInstance stores only an AppFlowMainFrame there. The result is
    // null before a successful start and after exitApp.
    AppFlowMainFrame* MainFrame() const { return static_cast<AppFlowMainFrame*>(m_pMainWnd); }

    CMultiDocTemplate* m_pTemplate = nullptr;
    GlobalEventFilter* m_pFilter = nullptr;
    int m_exits = 0;
};
BEGIN_MESSAGE_MAP(AppFlowApp, CWinApp)
ON_COMMAND(kAppFlowCmdFrameApp, OnFrameApp)
ON_COMMAND(kAppFlowCmdAppOnly, OnAppOnly)
END_MESSAGE_MAP()

class AppFlowTest : public ::testing::Test
{
protected:
    // The strings and both hooks are in place before the application starts, since the template
    // and the main frame are created by resource id and a box during the start must find an
    // answer. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_dir.isValid());
        SetResourceStringProvider(appFlowResourceText);
        // Answers message boxes from the queue, one per box and in order, and keeps their texts. A
        // box with no answer left fails the test and is cancelled, so a run does not hang waiting
        // for a user.
        m_previousBoxHook = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back(box.text().toStdString());
            if (m_answers.empty()) {
                ADD_FAILURE() << "unexpected message box: " << box.text().toStdString();
                return static_cast<int>(QMessageBox::Cancel);
            }
            const int answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        });
        // Records the file a dialog proposes, even when it is then cancelled. An empty
        // m_saveAnswer means Cancel; dialogs other than file dialogs are rejected without a
        // record.
        m_previousDialogHook = SetCommonDialogAnswerHook([this](QDialog& dialog) {
            auto* pFileDialog = qobject_cast<QFileDialog*>(&dialog);
            if (!pFileDialog)
                return static_cast<int>(QDialog::Rejected);
            m_proposed.push_back(pFileDialog->selectedFiles().value(0));
            if (m_saveAnswer.isEmpty())
                return static_cast<int>(QDialog::Rejected);
            pFileDialog->selectFile(m_saveAnswer);
            return static_cast<int>(QDialog::Accepted);
        });
        // These are statics and would carry the counts of an earlier test in the same process into
        // this one.
        AppFlowDoc::s_live = AppFlowView::s_live = AppFlowChildFrame::s_live = 0;
        appFlowRoute().clear();

        m_app = std::make_unique<AppFlowApp>(m_argc, m_argv);
        // The command registry is process-wide: made here, before there is a
        // main window, its actions do not die with this test's window.
        BVQtActionManager::Instance();
        // The two start steps are called by hand because the tests do not enter the application's
        // event loop; settle() does the loop's work where a test needs it.
        ASSERT_TRUE(m_app->InitApplication());
        ASSERT_TRUE(m_app->InitInstance());
        ASSERT_NE(m_app->MainFrame(), nullptr);
    }

    // The windows and documents have to go while the application object still exists, so exitApp
    // comes before the reset. The hooks are put back last, so that boxes shown during the exit are
    // still answered. m_app is null if SetUp stopped early.
    void TearDown() override
    {
        if (m_app) {
            exitApp();
            m_app.reset();
        }
        SetCommonDialogAnswerHook(std::move(m_previousDialogHook));
        SetMessageBoxAnswerHook(std::move(m_previousBoxHook));
        SetResourceStringProvider(nullptr);
    }

    // Exit as the exit command does: the posted task closes the main window,
    // whose close handler closes every document.
    void exitApp()
    {
        // Without a main frame the start did not get far enough to have anything to close.
        AppFlowMainFrame* pMain = m_app->MainFrame();
        if (!pMain)
            return;
        // This only posts the exit; the main window closes inside the settle() that follows.
        m_app->OnAppExit();
        settle();
        // The frame's close ends the documents; the frame object goes with
        // the application here.
        m_app->CloseAllDocuments(TRUE);
        settle();
        // The frame is touched only if it is still registered as the main window. It is then
        // destroyed here, and settle() runs the deletions this posts.
        if (AfxGetModuleState()->m_pMainWnd == pMain) {
            pMain->DestroyWindow();
            settle();
        }
        // Both pointers would otherwise still name the destroyed frame while the application
        // object is taken down.
        AfxGetModuleState()->m_pMainWnd = nullptr;
        m_app->m_pMainWnd = nullptr;
    }

    // Runs posted tasks and deferred deletions.
    static void settle()
    {
        // One round can post further tasks or deletions, hence several. Deferred deletions are
        // sent explicitly because processEvents() outside a running event loop leaves them
        // waiting. A chain longer than five rounds would not be finished.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    static std::string u8(const QString& s) { return s.toStdString(); }

    // Saves through the document's own code, so the file has the format that Serialize reads. The
    // writer lives on the stack, and clearing m_bAutoDelete keeps the framework from deleting it.
    void writeSong(const char* name, const char* text)
    {
        AppFlowDoc writer;
        writer.m_bAutoDelete = FALSE;
        writer.m_text = text;
        ASSERT_TRUE(writer.OnSaveDocument(u8(path(name)).c_str()));
    }

    // Loads the file into a separate document, so the result shows what is on disk and not what an
    // open document holds in memory. A failed load gives a marker text that matches no expected
    // content.
    std::string readSong(const char* name)
    {
        AppFlowDoc reader;
        reader.m_bAutoDelete = FALSE;
        if (!reader.OnOpenDocument(u8(path(name)).c_str()))
            return "<unreadable>";
        return std::string(reader.m_text);
    }

    // Null for a document without views. GetNextView moves pos on, so a local copy is used.
    AppFlowView* firstView(CDocument* pDoc)
    {
        POSITION pos = pDoc->GetFirstViewPosition();
        return pos ? static_cast<AppFlowView*>(pDoc->GetNextView(pos)) : nullptr;
    }

    // The widget of a child frame is its MDI sub-window; for another kind of widget the cast gives
    // null.
    static QMdiSubWindow* subWindowOf(CFrameWnd* pFrame) { return qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd); }

    QTemporaryDir m_dir;
    // Qt's application object keeps references to argc and argv, so both are members declared
    // before m_app and are destroyed after it.
    int m_argc = 1;
    char m_name[16] = "bv-appflow";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<AppFlowApp> m_app;
    MessageBoxAnswerHook m_previousBoxHook;
    CommonDialogAnswerHook m_previousDialogHook;
    std::vector<std::string> m_boxes;
    // Used up from the front, one for each message box. A test that expects a question must queue
    // its answer before the action that asks it.
    std::vector<int> m_answers;
    std::vector<QString> m_proposed;
    QString m_saveAnswer;
};

TEST_F(AppFlowTest, OpenShowsTheFileInASubWindowAndNumbersSecondFrames)
{
    writeSong("Song.enf", "allegro");
    CDocument* pDoc = m_app->OpenDocumentFile(u8(path("Song.enf")).c_str());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_STREQ(static_cast<AppFlowDoc*>(pDoc)->m_text, "allegro");
    EXPECT_STREQ(pDoc->GetTitle(), "Song");
    EXPECT_TRUE(m_boxes.empty());

    QMdiArea* pArea = m_app->MainFrame()->GetMDIClient();
    ASSERT_EQ(pArea->subWindowList().size(), 1);
    AppFlowView* pView = firstView(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_initialUpdates, 1);
    auto* pFrame1 = static_cast<CFrameWnd*>(pView->GetParentFrame());
    ASSERT_NE(pFrame1, nullptr);
    EXPECT_EQ(subWindowOf(pFrame1)->windowTitle(), QString("Song"));

    // Opening the same file again finds the open document.
    EXPECT_EQ(m_app->OpenDocumentFile(u8(path("Song.enf")).c_str()), pDoc);
    EXPECT_EQ(pArea->subWindowList().size(), 1);

    // A second frame on the document.
    CFrameWnd* pFrame2 = m_app->m_pTemplate->CreateNewFrame(pDoc, pFrame1);
    ASSERT_NE(pFrame2, nullptr);
    // CreateNewFrame alone does not give the new view its initial update; this call does, and
    // shows the frame.
    m_app->m_pTemplate->InitialUpdateFrame(pFrame2, pDoc, TRUE);
    ASSERT_EQ(pArea->subWindowList().size(), 2);
    EXPECT_EQ(subWindowOf(pFrame1)->windowTitle(), QString("Song:1"));
    EXPECT_EQ(subWindowOf(pFrame2)->windowTitle(), QString("Song:2"));
    POSITION pos = pDoc->GetFirstViewPosition();
    // Steps over the first view. A position that is still not null proves that there is a second
    // one, which the next call returns.
    pDoc->GetNextView(pos);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(static_cast<AppFlowView*>(pDoc->GetNextView(pos))->m_initialUpdates, 1);
    // Still 1: the initial update of the second frame did not reach the first view again.
    EXPECT_EQ(pView->m_initialUpdates, 1);

    // Closing one frame (its own close event) leaves the other unnumbered;
    // the modified document is not asked about while another frame shows it.
    pDoc->SetModifiedFlag(TRUE);
    subWindowOf(pFrame2)->close();
    settle();
    EXPECT_EQ(AppFlowChildFrame::s_live, 1);
    EXPECT_EQ(pArea->subWindowList().size(), 1);
    EXPECT_EQ(subWindowOf(pFrame1)->windowTitle(), QString("Song"));
    EXPECT_EQ(AppFlowDoc::s_live, 1);
    EXPECT_TRUE(m_boxes.empty());
    // The exit in TearDown would otherwise ask about saving, with no answer queued, and fail the
    // test.
    pDoc->SetModifiedFlag(FALSE);
}

// One document file goes through the three answers in turn. The boxes add up over the test (1, 2,
// 3), which shows that each close asks exactly once.
TEST_F(AppFlowTest, ClosingAModifiedDocumentFollowsTheAnswer)
{
    writeSong("Song.enf", "old");
    CDocument* pDoc = m_app->OpenDocumentFile(u8(path("Song.enf")).c_str());
    ASSERT_NE(pDoc, nullptr);
    auto* pFrame = static_cast<CFrameWnd*>(firstView(pDoc)->GetParentFrame());
    // Setting the member directly does not mark the document as changed, so the flag is set by
    // hand.
    static_cast<AppFlowDoc*>(pDoc)->m_text = "new";
    pDoc->SetModifiedFlag(TRUE);

    // Cancel: everything stays.
    m_answers = {QMessageBox::Cancel};
    subWindowOf(pFrame)->close();
    settle();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Save changes to Song?");
    EXPECT_EQ(AppFlowDoc::s_live, 1);
    // The frame survived the cancelled close, so pFrame can be used again below.
    EXPECT_EQ(AppFlowChildFrame::s_live, 1);
    EXPECT_EQ(readSong("Song.enf"), "old");

    // No: closes without saving.
    m_answers = {QMessageBox::No};
    subWindowOf(pFrame)->close();
    settle();
    EXPECT_EQ(m_boxes.size(), 2u);
    // From here pDoc and pFrame point to deleted objects; both are fetched anew before the last
    // case.
    EXPECT_EQ(AppFlowDoc::s_live, 0);
    EXPECT_EQ(AppFlowChildFrame::s_live, 0);
    EXPECT_EQ(AppFlowView::s_live, 0);
    EXPECT_EQ(readSong("Song.enf"), "old");

    // Yes: saves to the same file, then closes.
    pDoc = m_app->OpenDocumentFile(u8(path("Song.enf")).c_str());
    ASSERT_NE(pDoc, nullptr);
    pFrame = static_cast<CFrameWnd*>(firstView(pDoc)->GetParentFrame());
    static_cast<AppFlowDoc*>(pDoc)->m_text = "newer";
    pDoc->SetModifiedFlag(TRUE);
    m_answers = {QMessageBox::Yes};
    subWindowOf(pFrame)->close();
    settle();
    EXPECT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(AppFlowDoc::s_live, 0);
    EXPECT_EQ(readSong("Song.enf"), "newer");
    EXPECT_TRUE(m_answers.empty());
}

TEST_F(AppFlowTest, SaveAsOfANewDocumentProposesItsTitleWithTheExtension)
{
    CDocument* pDoc = m_app->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc, nullptr);
    // The base name from the resource text plus a running number. The template is new for each
    // test, so the number starts at 1.
    EXPECT_STREQ(pDoc->GetTitle(), "Score1");
    EXPECT_EQ(firstView(pDoc)->m_initialUpdates, 1);

    // Cancelled: nothing changes.
    pDoc->OnFileSaveAs();
    ASSERT_EQ(m_proposed.size(), 1u);
    EXPECT_TRUE(m_proposed[0].endsWith("/Score1.enf")) << u8(m_proposed[0]);
    EXPECT_TRUE(pDoc->GetPathName().IsEmpty());

    // Accepted: saved under the chosen full path.
    m_saveAnswer = path("Chosen.enf");
    pDoc->OnFileSaveAs();
    EXPECT_EQ(std::string(pDoc->GetPathName()), u8(path("Chosen.enf")));
    // The title follows the chosen file name without its extension.
    EXPECT_STREQ(pDoc->GetTitle(), "Chosen");
    EXPECT_TRUE(QFile::exists(path("Chosen.enf")));
    // The next Save As starts at the document's own file.
    m_saveAnswer.clear();
    pDoc->OnFileSaveAs();
    // Three dialogs so far, the cancelled, the accepted and this one, so the last proposal has
    // index 2.
    ASSERT_EQ(m_proposed.size(), 3u);
    EXPECT_EQ(m_proposed[2], path("Chosen.enf"));
    EXPECT_EQ(std::string(pDoc->GetPathName()), u8(path("Chosen.enf")));
}

TEST_F(AppFlowTest, FailedOpenShowsTheCauseAndLeavesNothingBehind)
{
    // The failure shows one box, and without a queued answer the hook would count it as
    // unexpected.
    m_answers = {QMessageBox::Ok};
    EXPECT_EQ(m_app->OpenDocumentFile(u8(path("missing.enf")).c_str()), nullptr);
    settle();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "File was not found");
    EXPECT_EQ(AppFlowDoc::s_live, 0);
    EXPECT_EQ(AppFlowView::s_live, 0);
    EXPECT_EQ(AppFlowChildFrame::s_live, 0);
    EXPECT_TRUE(m_app->MainFrame()->GetMDIClient()->subWindowList().isEmpty());
}

TEST_F(AppFlowTest, CommandsRouteViewDocumentFrameApplication)
{
    CDocument* pDoc = m_app->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc, nullptr);
    auto* pFrame = static_cast<CFrameWnd*>(firstView(pDoc)->GetParentFrame());
    QMdiArea* pArea = m_app->MainFrame()->GetMDIClient();
    // The main frame hands a command to its active child first, so the document's window must be
    // the active one for view and document to be asked.
    pArea->setActiveSubWindow(subWindowOf(pFrame));

    struct Case
    {
        UINT nID;
        BOOL handled;
        const char* by;
    };
    // Where two levels handle a command, the one nearer the view must win. The frame and the
    // application both take kAppFlowCmdFrameApp, for example, and only "frame" may be recorded.
    const Case cases[] = {
        {kAppFlowCmdViewDoc, TRUE, "view"},
        {kAppFlowCmdDocFrame, TRUE, "document"},
        {kAppFlowCmdFrameApp, TRUE, "frame"},
        {kAppFlowCmdAppOnly, TRUE, "application"},
        {kAppFlowCmdNobody, FALSE, nullptr},
    };
    for (const Case& c : cases) {
        appFlowRoute().clear();
        EXPECT_EQ(m_app->MainFrame()->OnCmdMsg(c.nID, 0, nullptr, nullptr), c.handled) << c.nID;
        if (c.by) {
            // Exactly one entry: the routing stopped at the first handler.
            ASSERT_EQ(appFlowRoute().size(), 1u) << c.nID;
            EXPECT_EQ(appFlowRoute()[0], c.by) << c.nID;
        } else {
            EXPECT_TRUE(appFlowRoute().empty());
        }
    }
}

TEST_F(AppFlowTest, ExitClosesEveryDocumentAndRunsExitInstanceOnce)
{
    writeSong("Song.enf", "allegro");
    ASSERT_NE(m_app->OpenDocumentFile(u8(path("Song.enf")).c_str()), nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(nullptr), nullptr);
    // The document that writeSong used has already left its scope, so only the two opened ones
    // count.
    EXPECT_EQ(AppFlowDoc::s_live, 2);

    // The list is static and may hold closes from earlier tests; after this it gets one entry for
    // each of the two documents.
    AppFlowDoc::s_mainShownAtClose.clear();
    m_app->OnAppExit();
    settle();
    EXPECT_EQ(AppFlowDoc::s_live, 0);
    EXPECT_EQ(AppFlowView::s_live, 0);
    EXPECT_EQ(AppFlowChildFrame::s_live, 0);
    EXPECT_EQ(m_app->m_exits, 1);
    EXPECT_TRUE(m_boxes.empty());
    // The application is hidden before its documents close one by one.
    EXPECT_EQ(AppFlowDoc::s_mainShownAtClose, std::vector<bool>({false, false}));
}

// Repeats two ways of closing, through the document's own close command and by a direct
// OnCloseDocument, so that an object left over from one round shows up in the counts.
TEST_F(AppFlowTest, OpenCloseCyclesLeaveNothingBehind)
{
    writeSong("Song.enf", "allegro");
    for (int i = 0; i < 3; ++i) {
        CDocument* pDoc = m_app->OpenDocumentFile(u8(path("Song.enf")).c_str());
        ASSERT_NE(pDoc, nullptr);
        CDocument* pNew = m_app->OpenDocumentFile(nullptr);
        ASSERT_NE(pNew, nullptr);
        // A close from inside the document's own command handler.
        pNew->OnFileClose();
        // The closed document and its windows may be deleted only after the handler has returned,
        // so the count is read after the posted deletions have run.
        settle();
        EXPECT_EQ(AppFlowDoc::s_live, 1);
        pDoc->OnCloseDocument();
        settle();
        EXPECT_EQ(AppFlowDoc::s_live, 0);
        EXPECT_EQ(AppFlowView::s_live, 0);
        EXPECT_EQ(AppFlowChildFrame::s_live, 0);
    }
    EXPECT_TRUE(m_app->MainFrame()->GetMDIClient()->subWindowList().isEmpty());
}

} // namespace
