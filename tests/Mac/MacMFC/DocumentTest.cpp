// Documents: open and save through safe-save files and archives, the
// question to save, failure reports, views, frame numbering and templates.
#include "AfxExceptions.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "IO/Archive.h"
#include "IO/File.h"
#include "WinApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;

// The list sits behind a function because docRecordBox is a plain function with no fixture to
// write to. It is shared by the fixtures, so each user clears it first.
std::vector<std::string>& docBoxes()
{
    static std::vector<std::string> s_boxes;
    return s_boxes;
}

// Button id that docRecordBox returns, in the Windows numbering: 1 OK, 2 Cancel, 6 Yes, 7 No.
int g_docBoxAnswer = 1;

int docRecordBox(QWidget*, LPCSTR text, LPCSTR, UINT)
{
    docBoxes().push_back(text ? text : "");
    return g_docBoxAnswer;
}

// Stands in for the string resources. An unknown id gives an empty text.
CString docResourceText(UINT id)
{
    // Entries 129 and 130 are template strings with fields split by line breaks. In 129 the
    // document name is "ENF", the filter "ENF Files (*.enf)" and the extension ".enf". In 130 the
    // name fields are empty, which leads to the title "untitled".
    static const std::map<UINT, const char*> table = {
        {129, "\nENF\nENF\nENF Files (*.enf)\n.enf\nenffile\nEnhanced Notation Format"},
        {130, "\n\n\nImage Files (*.tif)\n.tif;.tiff"},
        {61443, "untitled"},
        {61697, "%1 was not found."},
        {61699, "Save changes to %1?"},
        {61728, "%1 cannot be opened: its content is damaged or not in the expected format."},
        {61858, "File was not found"},
        {61861, "Access denied"},
        {61869, "The disk is full"},
    };
    auto it = table.find(id);
    return CString(it == table.end() ? "" : it->second);
}

// A document of one text line, saved through the framework's safe-save file.
class TextDoc : public CDocument
{
    DECLARE_DYNCREATE(TextDoc)
public:
    // Counted so that tests can see a document delete itself, when the pointer to it may no longer
    // be used.
    ~TextDoc() override { ++s_destroyed; }

    // The header is checked before the text is read, so a file of another kind ends in a schema
    // error and m_text is not filled from it. Loading and storing have to keep the same order and
    // widths.
    void Serialize(CArchive& ar) override
    {
        // Counted before anything can throw, so 0 means that Serialize was not called at all.
        ++m_serializeCalls;
        if (ar.IsLoading()) {
            DWORD magic = 0;
            ar >> magic;
            if (magic != 0x54585431)
                AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
            ar >> m_text;
        } else {
            ar << DWORD(0x54585431);
            ar << m_text;
        }
    }

    // The counter lets a test see that a failed load clears the document again after the clearing
    // at its start.
    void DeleteContents() override
    {
        ++m_deleteContentsCalls;
        m_text = "";
    }

    // Writes through the file that GetFile supplies and hands it back with ReleaseFile: FALSE
    // completes the save, TRUE abandons it. Each way out has released the file it got and has
    // reported a failure once.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override
    {
        ++m_saveCalls;
        CFileException fe;
        CFile* pFile = GetFile(lpszPathName, CFile::modeCreate | CFile::modeWrite, &fe);
        if (!pFile) {
            // No file was obtained, so there is nothing to release; fe carries the cause.
            ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
            return FALSE;
        }
        TRY
        {
            CArchive ar(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
            ar.m_pDocument = this;
            Serialize(ar);
            if (m_failWrite) {
                // Pushes the buffered bytes into the file before the error is thrown, so the
                // failure comes when part of the new content has really been written.
                ar.Flush();
                AfxThrowFileException(CFileException::diskFull, 112, lpszPathName);
            }
            ar.Close();
            ReleaseFile(pFile, FALSE);
        }
        CATCH_ALL(e)
        {
            // The archive is local to the TRY block and already gone here. The file is abandoned
            // before the report, so the target is settled by the time a box appears.
            ReleaseFile(pFile, TRUE);
            ReportSaveLoadException(lpszPathName, e, TRUE, 0);
            return FALSE;
        }
        END_CATCH_ALL
        return TRUE;
    }

    CString m_text;
    int m_serializeCalls = 0;
    int m_deleteContentsCalls = 0;
    int m_saveCalls = 0;
    // Makes OnSaveDocument fail with a full disk after part of the data is written.
    bool m_failWrite = false;
    static int s_destroyed;
};
int TextDoc::s_destroyed = 0;
IMPLEMENT_DYNCREATE(TextDoc, CDocument)

std::string readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker text, which no comparison with real content
    // will match.
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test a temporary folder, an application object, recorded message boxes and a scripted
// save dialog, so opening and saving run on real files without any window.
class DocumentFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt allows one application object at a time, so a leftover is named here instead of
        // causing trouble later.
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_dir.isValid());
        SetResourceStringProvider(docResourceText);
        m_app = std::make_unique<CWinApp>("Brevisto Doc Test", m_argc, m_argv);
        m_app->InitApplication();
        m_previousDisplay = CWinApp::SetMessageBoxDisplay(docRecordBox);
        docBoxes().clear();
        g_docBoxAnswer = 1;
        m_doc = new TextDoc;
        // The fixture owns the document and deletes it in TearDown, so the document must not
        // delete itself on closing.
        m_doc->m_bAutoDelete = FALSE;
        // Replaces the save dialog: it notes the proposed path and the filter and returns
        // m_dialogAnswer. An empty answer counts as cancelled.
        CDocManager::SetSaveFileDialog([this](QWidget*, const QString&, const QString& start, const QString& filter,
                                              const QString&) {
            m_dialogStart = start;
            m_dialogFilter = filter;
            ++m_dialogCalls;
            return m_dialogAnswer;
        });
    }

    void TearDown() override
    {
        // The document goes first, while the application object and the resource texts are still
        // there.
        delete m_doc;
        CDocManager::SetSaveFileDialog(nullptr);
        CWinApp::SetMessageBoxDisplay(m_previousDisplay);
        m_app.reset();
        SetResourceStringProvider(nullptr);
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    static std::string u8(const QString& s) { return s.toStdString(); }

    // A valid file with the given text.
    void writeDocFile(const QString& file, const char* text)
    {
        // A separate document writes the file through the normal save path, so the header is right
        // and the counters of m_doc stay untouched. It lives on the stack, so it must not delete
        // itself.
        TextDoc writer;
        writer.m_bAutoDelete = FALSE;
        writer.m_text = text;
        ASSERT_TRUE(writer.OnSaveDocument(u8(file).c_str()));
    }

    QTemporaryDir m_dir;
    // Qt's application object keeps referring to argc and argv, so both are members, declared
    // before m_app and destroyed after it.
    int m_argc = 1;
    char m_name[16] = "bv-doctest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<CWinApp> m_app;
    CWinApp::MessageBoxDisplay m_previousDisplay = nullptr;
    TextDoc* m_doc = nullptr;
    QString m_dialogAnswer;
    QString m_dialogStart;
    QString m_dialogFilter;
    int m_dialogCalls = 0;
};

TEST_F(DocumentFileTest, OpenReadsTheFileAndClearsTheModifiedFlag)
{
    writeDocFile(path("Song.enf"), "allegro");
    EXPECT_TRUE(m_doc->OnOpenDocument(u8(path("Song.enf")).c_str()));
    EXPECT_STREQ(m_doc->m_text, "allegro");
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_TRUE(docBoxes().empty());
}

// An empty file has no header to read, so Serialize would fail on it; the document is to open
// empty and unmodified instead.
TEST_F(DocumentFileTest, ZeroLengthFileOpensWithoutSerialize)
{
    writeAll(path("empty.enf"), QByteArray());
    EXPECT_TRUE(m_doc->OnOpenDocument(u8(path("empty.enf")).c_str()));
    EXPECT_EQ(m_doc->m_serializeCalls, 0);
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(DocumentFileTest, EachLoadFailureShowsExactlyOneBoxAndLeavesNoContents)
{
    struct Case
    {
        const char* file;
        QByteArray bytes; // empty: file not created
        std::string expected;
    };
    // The file name appears without its extension in the messages for damaged files: short.enf is
    // reported as "short". One byte is too few for the four of the header.
    const Case cases[] = {
        {"missing.enf", QByteArray(), "File was not found"},
        // One byte: the archive ends early.
        {"short.enf", QByteArray("\x01", 1),
         "short cannot be opened: its content is damaged or not in the expected format."},
        // A wrong header: the schema error of the document.
        {"wrong.enf", QByteArray("ABCD\x00", 5),
         "wrong cannot be opened: its content is damaged or not in the expected format."},
    };
    for (const Case& c : cases) {
        if (!c.bytes.isEmpty())
            writeAll(path(c.file), c.bytes);
        docBoxes().clear();
        // Old contents are put in so that the test can see a failed load remove them.
        m_doc->m_text = "old contents";
        const int deletesBefore = m_doc->m_deleteContentsCalls;
        EXPECT_FALSE(m_doc->OnOpenDocument(u8(path(c.file)).c_str())) << c.file;
        ASSERT_EQ(docBoxes().size(), 1u) << c.file;
        EXPECT_EQ(docBoxes()[0], c.expected) << c.file;
        // For the missing file the test makes no statement about the contents, since nothing was
        // there to be loaded.
        if (!c.bytes.isEmpty()) {
            EXPECT_TRUE(m_doc->m_text.IsEmpty()) << c.file;
            // At least two calls: one before loading and one more after the failure, to throw away
            // what was half read.
            EXPECT_GE(m_doc->m_deleteContentsCalls, deletesBefore + 2) << c.file;
        }
    }
}

TEST_F(DocumentFileTest, ArchiveErrorsNameTheFileWithTheTextOfTheirCause)
{
    const std::string notFound = "Song was not found.";
    const std::string damaged = "Song cannot be opened: its content is damaged or not in the expected format.";
    // The text member is a reference, so the two strings above have to outlive the table.
    const struct
    {
        int cause;
        // Four causes, endOfFile, badIndex, badClass and badSchema, speak of the content and give
        // the "damaged" text. The others fall back on the prompt id passed by the caller, 61697.
        const std::string& text;
    } cases[] = {
        {CArchiveException::genericException, notFound}, {CArchiveException::readOnly, notFound},
        {CArchiveException::endOfFile, damaged},        {CArchiveException::writeOnly, notFound},
        {CArchiveException::badIndex, damaged},         {CArchiveException::badClass, damaged},
        {CArchiveException::badSchema, damaged},
    };
    for (const auto& c : cases) {
        docBoxes().clear();
        CArchiveException e(c.cause, nullptr);
        m_doc->ReportSaveLoadException("/scores/Song.enf", &e, FALSE, 61697);
        ASSERT_EQ(docBoxes().size(), 1u) << c.cause;
        EXPECT_EQ(docBoxes()[0], c.text) << c.cause;
    }
    // A user exception has been reported already.
    docBoxes().clear();
    CUserException user;
    m_doc->ReportSaveLoadException("/scores/Song.enf", &user, FALSE, 61697);
    EXPECT_TRUE(docBoxes().empty());
}

TEST_F(DocumentFileTest, SaveModifiedAsksWithTheFileTitleAndFollowsTheAnswer)
{
    writeDocFile(path("Song.enf"), "old");
    struct Case
    {
        int answer;
        BOOL result;
        std::string fileAfter;
    };
    // Cancel returns FALSE and stops the caller, No goes on without saving, and Yes saves. Yes has
    // to come last, because it overwrites the "old" text that the other two rounds expect in the
    // file.
    const Case cases[] = {{2, FALSE, "old"}, {7, TRUE, "old"}, {6, TRUE, "new"}};
    for (const Case& c : cases) {
        // Path, text and modified flag are set afresh, since each round may have changed them.
        m_doc->SetPathName(u8(path("Song.enf")).c_str(), FALSE);
        m_doc->m_text = "new";
        m_doc->SetModifiedFlag(TRUE);
        docBoxes().clear();
        g_docBoxAnswer = c.answer;
        EXPECT_EQ(m_doc->SaveModified(), c.result) << c.answer;
        ASSERT_EQ(docBoxes().size(), 1u);
        EXPECT_EQ(docBoxes()[0], "Save changes to Song?");
        // A fresh reader looks at the file itself; m_doc would show what is in memory.
        TextDoc reader;
        reader.m_bAutoDelete = FALSE;
        g_docBoxAnswer = 1;
        ASSERT_TRUE(reader.OnOpenDocument(u8(path("Song.enf")).c_str()));
        EXPECT_EQ(std::string(reader.m_text), c.fileAfter) << c.answer;
        // The document has a path to an existing file, so saving must not ask for a name.
        EXPECT_EQ(m_dialogCalls, 0);
    }
}

// Three calls but two boxes: the unmodified document is not asked about. Without a title the
// question uses the resource text "untitled".
TEST_F(DocumentFileTest, UnsavedDocumentIsNamedByTitleOrUntitled)
{
    g_docBoxAnswer = 2;
    m_doc->SetModifiedFlag(TRUE);
    EXPECT_FALSE(m_doc->SaveModified());
    m_doc->SetTitle("Score1");
    EXPECT_FALSE(m_doc->SaveModified());
    m_doc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(m_doc->SaveModified());
    ASSERT_EQ(docBoxes().size(), 2u);
    EXPECT_EQ(docBoxes()[0], "Save changes to untitled?");
    EXPECT_EQ(docBoxes()[1], "Save changes to Score1?");
}

TEST_F(DocumentFileTest, FailedSaveAsKeepsAnExistingFileTheUserChose)
{
    writeDocFile(path("keep.enf"), "precious");
    // Raw bytes, so the comparison covers the header as well as the text.
    const std::string before = readAll(path("keep.enf"));
    m_doc->m_text = "replacement";
    m_doc->m_failWrite = true;
    m_doc->SetModifiedFlag(TRUE);
    m_dialogAnswer = path("keep.enf");

    // The write breaks off after some bytes are flushed. They must not have reached keep.enf
    // itself, which the user agreed to replace but not to lose.
    EXPECT_FALSE(m_doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(readAll(path("keep.enf")), before);
    ASSERT_EQ(docBoxes().size(), 1u);
    EXPECT_EQ(docBoxes()[0], "The disk is full");
    // Title, path and modified flag stay.
    EXPECT_TRUE(m_doc->GetPathName().IsEmpty());
    EXPECT_TRUE(m_doc->IsModified());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"keep.enf"});
}

// With no earlier file to keep, the failed save must leave nothing under the chosen name.
TEST_F(DocumentFileTest, FailedSaveAsToANewFileLeavesNoHalfWrittenFile)
{
    m_doc->m_failWrite = true;
    m_dialogAnswer = path("fresh.enf");
    EXPECT_FALSE(m_doc->DoSave(nullptr, TRUE));
    EXPECT_FALSE(QFile::exists(path("fresh.enf")));
    EXPECT_EQ(docBoxes().size(), 1u);
}

TEST_F(DocumentFileTest, SaveAsSetsPathTitleAndRecentList)
{
    m_app->LoadStdProfileSettings(0);
    // A list of four entries is set up by the test, so the entry added by the save can be read at
    // index 0.
    m_app->m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", 4);
    m_doc->m_text = "saved";
    m_dialogAnswer = path("Fugue.enf");
    // TRUE makes the chosen file the document's own, which sets path, title and recent list. FALSE
    // further down writes just a copy.
    EXPECT_TRUE(m_doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(std::string(m_doc->GetPathName()), u8(path("Fugue.enf")));
    EXPECT_STREQ(m_doc->GetTitle(), "Fugue");
    EXPECT_EQ(std::string((*m_app->m_pRecentFileList)[0]), u8(path("Fugue.enf")));
    EXPECT_TRUE(docBoxes().empty());

    // A copy keeps the document's own path.
    m_dialogAnswer = path("Copy.enf");
    EXPECT_TRUE(m_doc->DoSave(nullptr, FALSE));
    EXPECT_EQ(std::string(m_doc->GetPathName()), u8(path("Fugue.enf")));
    EXPECT_TRUE(QFile::exists(path("Copy.enf")));
}

TEST_F(DocumentFileTest, SaveAsProposesTitleWithTheTemplateExtension)
{
    CMultiDocTemplate docTemplate(129, RUNTIME_CLASS(TextDoc), nullptr, nullptr);
    // The document needs a template here, because the extension and the filter of the save dialog
    // come from the template string 129.
    docTemplate.AddDocument(m_doc);
    m_doc->SetTitle("Score1");
    m_dialogAnswer = QString(); // cancelled
    EXPECT_FALSE(m_doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(m_dialogCalls, 1);
    // The title "Score1" plus the extension field ".enf".
    EXPECT_TRUE(m_dialogStart.endsWith("/Score1.enf")) << u8(m_dialogStart);
    EXPECT_EQ(m_dialogFilter, QString("ENF Files (*.enf)"));
    EXPECT_EQ(m_doc->m_saveCalls, 0);
    EXPECT_TRUE(docBoxes().empty());
    // The template is local and ends with this test, while the fixture deletes the document later,
    // so the link has to be cut first.
    docTemplate.RemoveDocument(m_doc);
}

TEST_F(DocumentFileTest, SaveOfAMissingFileProposesTheBareNameAndKeepsTheFullPath)
{
    const std::string gone = u8(path("gone/Missing.enf"));
    // The folder "gone" does not exist. DoFileSave finds no file to overwrite and turns to the
    // save dialog.
    m_doc->m_strPathName = gone.c_str();
    m_doc->m_text = "kept";

    // Cancelled: the document keeps its full path, so no later save can
    // land in the working directory.
    m_dialogAnswer = QString();
    EXPECT_FALSE(m_doc->DoFileSave());
    EXPECT_EQ(std::string(m_doc->GetPathName()), gone);
    EXPECT_TRUE(m_dialogStart.endsWith("/Missing.enf"));
    EXPECT_FALSE(m_dialogStart.contains("gone")) << u8(m_dialogStart);

    // A failed save keeps it too.
    m_doc->m_failWrite = true;
    m_dialogAnswer = path("Elsewhere.enf");
    // This time a name was chosen but the write fails, so the document must not take over the new
    // path either.
    EXPECT_FALSE(m_doc->DoFileSave());
    EXPECT_EQ(std::string(m_doc->GetPathName()), gone);
    EXPECT_EQ(docBoxes().size(), 1u);

    // Saved: the chosen full path.
    m_doc->m_failWrite = false;
    // The dialog answer of the failed attempt is still in force, so the same file is chosen again.
    EXPECT_TRUE(m_doc->DoFileSave());
    EXPECT_EQ(std::string(m_doc->GetPathName()), u8(path("Elsewhere.enf")));
    // The file also holds the header, hence the search for the text instead of a comparison of the
    // whole.
    EXPECT_EQ(readAll(path("Elsewhere.enf")).find("kept") != std::string::npos, true);
}

TEST_F(DocumentFileTest, CancelledSaveAsKeepsTheFullPath)
{
    writeDocFile(path("Song.enf"), "old");
    m_doc->SetPathName(u8(path("Song.enf")).c_str(), FALSE);
    m_dialogAnswer = QString();
    EXPECT_FALSE(m_doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(std::string(m_doc->GetPathName()), u8(path("Song.enf")));
    // The dialog starts in the document's own folder.
    EXPECT_EQ(m_dialogStart, path("Song.enf"));
}

TEST_F(DocumentFileTest, OpenOfAFolderNamesACauseNotNoError)
{
    // A folder with a document's extension: it exists but cannot be read as a file, so the box has
    // to state a real cause.
    QDir(m_dir.path()).mkdir("folder.enf");
    EXPECT_FALSE(m_doc->OnOpenDocument(u8(path("folder.enf")).c_str()));
    ASSERT_EQ(docBoxes().size(), 1u);
    EXPECT_EQ(docBoxes()[0].find("No error"), std::string::npos) << docBoxes()[0];
}

TEST_F(DocumentFileTest, TooLongPathIsRefused)
{
    // 301 characters with the leading slash.
    const std::string longPath = "/" + std::string(300, 'a');
    try {
        m_doc->SetPathName(longPath.c_str(), FALSE);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::badPath);
        // The exception is thrown as a pointer, and whoever catches it has to free it through
        // Delete().
        e->Delete();
    }
    // The refused path leaves no trace in the document.
    EXPECT_TRUE(m_doc->GetPathName().IsEmpty());
}

TEST(DocumentFilterTest, ClassicFilterBecomesQtFilterNames)
{
    static const char raw[] = "ENF Files (*.enf)\0*.enf\0Image Files (*.tif)\0*.tif;*.tiff\0";
    // The length is given because the text contains null characters and would otherwise end at the
    // first. Minus one drops the terminator the compiler adds and keeps the written one at the
    // end.
    const std::string classic(raw, sizeof raw - 1);
    // Just the descriptions are kept, joined by ";;": the second name says *.tif although its
    // pattern also lists *.tiff.
    EXPECT_EQ(ClassicFilterToQt(classic), QString("ENF Files (*.enf);;Image Files (*.tif)"));
    EXPECT_EQ(ClassicFilterToQt(std::string()), QString());
}

// ---------------------------------------------------------------------------
// Views and frames through the window-layer hooks, with stand-in objects.

struct FakeFrame
{
    // A number the document does not assign, so a frame that was not numbered can be told from one
    // numbered 0.
    int number = -7;
    int titleUpdates = 0;
    std::vector<struct FakeView*> views;
};

// Stands in for a view: it holds the links that the hooks read or set and notes each update with
// its sender and hint.
struct FakeView
{
    CDocument* doc = nullptr;
    FakeFrame* frame = nullptr;
    bool visible = true;
    std::vector<std::pair<CView*, LPARAM>> updates;
};

FakeView* asFake(CView* p)
{
    return reinterpret_cast<FakeView*>(p);
}
CView* asView(FakeView* p)
{
    return reinterpret_cast<CView*>(p);
}
FakeFrame* asFakeFrame(CFrameWnd* p)
{
    return reinterpret_cast<FakeFrame*>(p);
}
CFrameWnd* asFrame(FakeFrame* p)
{
    return reinterpret_cast<CFrameWnd*>(p);
}

DocumentViewHooks fakeViewHooks()
{
    DocumentViewHooks h;
    h.setViewDocument = [](CView* v, CDocument* d) { asFake(v)->doc = d; };
    h.updateView = [](CView* v, CView* sender, LPARAM hint, CObject*) {
        asFake(v)->updates.emplace_back(sender, hint);
    };
    h.viewFrame = [](CView* v) { return asFrame(asFake(v)->frame); };
    h.isViewVisible = [](CView* v) -> BOOL { return asFake(v)->visible; };
    h.frameWindowNumber = [](CFrameWnd* f) { return asFakeFrame(f)->number; };
    h.setFrameWindowNumber = [](CFrameWnd* f, int n) { asFakeFrame(f)->number = n; };
    h.updateFrameTitle = [](CFrameWnd* f) { ++asFakeFrame(f)->titleUpdates; };
    // Behaves like a frame that takes its views down with it. RemoveView clears v->doc through
    // setViewDocument, so views already detached are passed over.
    h.destroyFrame = [](CFrameWnd* f) {
        for (FakeView* v : asFakeFrame(f)->views)
            if (v->doc)
                v->doc->RemoveView(asView(v));
    };
    return h;
}

class DocumentViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedHooks = SetDocumentViewHooks(fakeViewHooks());
        // The counter is static, so the count starts again for each test.
        TextDoc::s_destroyed = 0;
    }
    DocumentViewHooks m_savedHooks;
    void TearDown() override { SetDocumentViewHooks(m_savedHooks); }

    // Links both ways: the document finds the frame through the view, and destroyFrame finds the
    // views through the frame. It has to come before AddView, which already numbers the frames.
    void place(FakeView& v, FakeFrame& f)
    {
        v.frame = &f;
        f.views.push_back(&v);
    }
};

TEST_F(DocumentViewTest, UpdateAllViewsSkipsTheSender)
{
    auto* pDoc = new TextDoc;
    FakeFrame frame;
    FakeView a, b, c;
    for (FakeView* v : {&a, &b, &c}) {
        place(*v, frame);
        pDoc->AddView(asView(v));
        EXPECT_EQ(v->doc, pDoc);
    }
    // View b is the sender and has made the change itself; a and c learn who sent it and with
    // which hint.
    pDoc->UpdateAllViews(asView(&b), 42, nullptr);
    EXPECT_EQ(a.updates.size(), 1u);
    EXPECT_TRUE(b.updates.empty());
    ASSERT_EQ(c.updates.size(), 1u);
    EXPECT_EQ(c.updates[0].first, asView(&b));
    EXPECT_EQ(c.updates[0].second, 42);
    // Keeps the document alive through the close, so it is deleted by hand below.
    pDoc->m_bAutoDelete = FALSE;
    pDoc->OnCloseDocument();
    EXPECT_EQ(a.doc, nullptr);
    delete pDoc;
}

TEST_F(DocumentViewTest, FramesAreNumberedOnlyWhenThereAreSeveral)
{
    auto* pDoc = new TextDoc;
    FakeFrame first, second;
    FakeView v1, v2;
    place(v1, first);
    place(v2, second);
    pDoc->AddView(asView(&v1));
    // A single frame has the number 0, meaning that its title needs none.
    EXPECT_EQ(first.number, 0);
    pDoc->AddView(asView(&v2));
    // The second frame changes the first one's number as well, from 0 to 1.
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    EXPECT_GE(second.titleUpdates, 1);

    // Another frame still shows the document: closing one needs no question.
    pDoc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(pDoc->CanCloseFrame(asFrame(&first)));

    // With one frame left its number goes back to 0, and the document stays open.
    pDoc->RemoveView(asView(&v2));
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(TextDoc::s_destroyed, 0);

    // The last view going closes and deletes the document.
    pDoc->RemoveView(asView(&v1));
    EXPECT_EQ(TextDoc::s_destroyed, 1);
    EXPECT_EQ(v1.doc, nullptr);
}

TEST_F(DocumentViewTest, CloseDestroysEveryFrameAndDeletesTheDocument)
{
    auto* pDoc = new TextDoc;
    FakeFrame frame;
    FakeView shown, frameless;
    place(shown, frame);
    pDoc->AddView(asView(&shown));
    pDoc->AddView(asView(&frameless)); // no frame: detached directly
    pDoc->OnCloseDocument();
    EXPECT_EQ(TextDoc::s_destroyed, 1);
    EXPECT_EQ(shown.doc, nullptr);
    EXPECT_EQ(frameless.doc, nullptr);
}

// ---------------------------------------------------------------------------
// Templates

class DocTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceStringProvider(docResourceText);
        CDocManager::bStaticInit = FALSE;
        DocTemplateFrameHooks h;
        // The address of a static int passes for a frame. It just has to be non-null, because the
        // other two hooks do nothing with it.
        h.createNewFrame = [](CDocTemplate*, CDocument*, CFrameWnd*) {
            return reinterpret_cast<CFrameWnd*>(&s_frameToken);
        };
        h.initialUpdateFrame = [](CDocTemplate*, CFrameWnd*, CDocument*, BOOL) {};
        h.destroyFrame = [](CFrameWnd*) {};
        m_savedFrameHooks = SetDocTemplateFrameHooks(h);
    }
    void TearDown() override
    {
        SetDocTemplateFrameHooks(m_savedFrameHooks);
        SetResourceStringProvider(nullptr);
    }
    // Nothing but its address is used: as a frame by the hook, and as a non-null document in the
    // test of MatchDocType.
    static int s_frameToken;
    DocTemplateFrameHooks m_savedFrameHooks;
};
int DocTemplateTest::s_frameToken = 0;

TEST_F(DocTemplateTest, NewDocumentsAreNumberedByTheDocumentName)
{
    CMultiDocTemplate enf(129, RUNTIME_CLASS(TextDoc), RUNTIME_CLASS(TextDoc), nullptr);
    std::vector<CDocument*> docs;
    for (int i = 0; i < 3; ++i) {
        CDocument* pDoc = enf.OpenDocumentFile(nullptr, TRUE);
        ASSERT_NE(pDoc, nullptr);
        docs.push_back(pDoc);
    }
    // The name field "ENF" of template 129 and a count kept by the template, starting at 1.
    EXPECT_STREQ(docs[0]->GetTitle(), "ENF1");
    EXPECT_STREQ(docs[1]->GetTitle(), "ENF2");
    EXPECT_STREQ(docs[2]->GetTitle(), "ENF3");
    EXPECT_EQ(docs[0]->GetDocTemplate(), &enf);

    CMultiDocTemplate unnamed(130, RUNTIME_CLASS(TextDoc), RUNTIME_CLASS(TextDoc), nullptr);
    // FALSE asks for an invisible document. It gets the plain title without a number and is marked
    // as embedded.
    CDocument* pUntitled = unnamed.OpenDocumentFile(nullptr, FALSE);
    ASSERT_NE(pUntitled, nullptr);
    EXPECT_STREQ(pUntitled->GetTitle(), "untitled");
    EXPECT_TRUE(pUntitled->m_bEmbedded);

    // The documents go before their templates, which are local to the test; each takes itself off
    // its template's list.
    for (CDocument* pDoc : docs)
        delete pDoc; // leaves the template's list
    delete pUntitled;
    EXPECT_EQ(enf.GetFirstDocPosition(), nullptr);
}

TEST_F(DocTemplateTest, MatchDocTypeFindsOpenDocumentsAndNativeExtensions)
{
    CMultiDocTemplate enf(129, RUNTIME_CLASS(TextDoc), nullptr, nullptr);
    CMultiDocTemplate image(130, RUNTIME_CLASS(TextDoc), nullptr, nullptr);
    auto* pOpen = new TextDoc;
    pOpen->m_strPathName = "/scores/Song.enf";
    enf.AddDocument(pOpen);

    struct Case
    {
        CDocTemplate* tmpl;
        const char* path;
        CDocTemplate::Confidence expected;
    };
    // An open document is found without regard to case, before the extension is considered. The
    // extension field of image is ".tif;.tiff" and is matched as a whole, so a .tif file counts as
    // foreign there.
    const Case cases[] = {
        {&enf, "/SCORES/song.ENF", CDocTemplate::yesAlreadyOpen},
        {&enf, "/other/New.ENF", CDocTemplate::yesAttemptNative},
        {&enf, "/other/New.mid", CDocTemplate::yesAttemptForeign},
        {&image, "/pages/p1.tif", CDocTemplate::yesAttemptForeign},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that the test sees MatchDocType reset it to null when no
        // open document matches.
        CDocument* pMatch = reinterpret_cast<CDocument*>(&s_frameToken);
        EXPECT_EQ(c.tmpl->MatchDocType(c.path, pMatch), c.expected) << c.path;
        EXPECT_EQ(pMatch, c.expected == CDocTemplate::yesAlreadyOpen ? pOpen : nullptr) << c.path;
    }
    delete pOpen;
}

TEST_F(DocTemplateTest, WithoutAFrameOpeningFailsWithOneMessage)
{
    // A frame class that makes no frame.
    DocTemplateFrameHooks h;
    h.createNewFrame = [](CDocTemplate*, CDocument*, CFrameWnd*) -> CFrameWnd* { return nullptr; };
    // Replaces the hooks of SetUp for this test; TearDown puts back the ones saved before those.
    SetDocTemplateFrameHooks(h);
    int argc = 1;
    char name[] = "bv-tmpltest";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
    // The box recorder is reached through an application object, which this fixture does not
    // create by itself. argc and argv are declared before it, so they outlive it.
    CWinApp app("Brevisto Template Test", argc, argv);
    const CWinApp::MessageBoxDisplay previousDisplay = CWinApp::SetMessageBoxDisplay(docRecordBox);
    docBoxes().clear();
    TextDoc::s_destroyed = 0;

    CMultiDocTemplate enf(129, RUNTIME_CLASS(TextDoc), RUNTIME_CLASS(TextDoc), nullptr);
    EXPECT_EQ(enf.OpenDocumentFile(nullptr, TRUE), nullptr);
    EXPECT_EQ(docBoxes().size(), 1u);
    // The document was created before the frame failed, so it has to be destroyed again and leave
    // the template's list.
    EXPECT_EQ(TextDoc::s_destroyed, 1);
    EXPECT_EQ(enf.GetFirstDocPosition(), nullptr);
    CWinApp::SetMessageBoxDisplay(previousDisplay);
}

} // namespace
