// Document templates with the real frame layer: where the save dialog
// starts, and frame classes that make no frame.
#include "CommonDialogs.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "support/ScopedGuiApp.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bv;

// Counts its live objects, so a test can prove that a failed open leaves no document behind.
class DocTmplPlainDoc : public CDocument
{
    DECLARE_DYNCREATE(DocTmplPlainDoc)
public:
    DocTmplPlainDoc() { ++s_live; }
    ~DocTmplPlainDoc() override { --s_live; }
    static int s_live;
};
int DocTmplPlainDoc::s_live = 0;
IMPLEMENT_DYNCREATE(DocTmplPlainDoc, CDocument)

// Creatable, but not a frame.
class DocTmplNotAFrame : public CObject
{
    // Can be created through its runtime class like a frame class, but the object is none. The
    // live count shows whether the rejected object was destroyed.
    DECLARE_DYNCREATE(DocTmplNotAFrame)
public:
    DocTmplNotAFrame() { ++s_live; }
    ~DocTmplNotAFrame() override { --s_live; }
    static int s_live;
};
int DocTmplNotAFrame::s_live = 0;
IMPLEMENT_DYNCREATE(DocTmplNotAFrame, CObject)

class DocTmplRealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flag is shared by the whole process, so its old value is kept and put back in
        // TearDown.
        m_savedStatic = CDocManager::bStaticInit;
        CDocManager::bStaticInit = FALSE;
        // Boxes go the way they go without an application object, whatever
        // handler an earlier test left behind.
        m_previousAfxHandler = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler([](LPCSTR text, UINT type, UINT help) {
            return CWinApp::DoMessageBoxWithoutApp(text, type, help);
        });
        m_previousDialog = SetCommonDialogAnswerHook([this](QDialog& dialog) {
            // A dialog of another kind is recorded under a marker text, so the test fails on a
            // readable path comparison instead of a null pointer.
            auto* pFile = qobject_cast<QFileDialog*>(&dialog);
            m_proposed.push_back(pFile ? pFile->selectedFiles().value(0) : QString("<not a file dialog>"));
            // Each dialog is cancelled; the tests look just at the file it proposed, and nothing
            // is written.
            return static_cast<int>(QDialog::Rejected);
        });
        m_previousBox = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back(box.text().toStdString());
            return static_cast<int>(QMessageBox::Ok);
        });
    }
    void TearDown() override
    {
        // Both hooks capture this and must be gone before the fixture is.
        SetMessageBoxAnswerHook(std::move(m_previousBox));
        SetCommonDialogAnswerHook(std::move(m_previousDialog));
        AfxSetMessageBoxHandler(m_previousAfxHandler);
        CDocManager::bStaticInit = m_savedStatic;
    }

    // The folder the dialog is expected to fall back on: Documents if it exists as a directory,
    // otherwise the home folder, as on a build machine without one.
    static QString documentsFolder()
    {
        const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        return !docs.isEmpty() && QFileInfo(docs.first()).isDir() ? docs.first() : QDir::homePath();
    }

    bvtest::ScopedGuiApp m_app;
    BOOL m_savedStatic = TRUE;
    AfxMessageBoxHandler m_previousAfxHandler = nullptr;
    CommonDialogAnswerHook m_previousDialog;
    MessageBoxAnswerHook m_previousBox;
    std::vector<QString> m_proposed;
    std::vector<std::string> m_boxes;
};

TEST_F(DocTmplRealTest, SaveDialogStartsInTheDocumentsFolderOrTheFilesOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString docs = documentsFolder();
    struct Case
    {
        QString given;
        QString expected;
    };
    // A bare name goes to Documents, a path whose folder is missing keeps just its file name, and
    // a path in an existing folder stays as it is.
    const Case cases[] = {
        {"Score1.enf", docs + "/Score1.enf"},
        // The folder is gone: the name goes to Documents, never
        // "Documents/" followed by the old full path.
        {dir.filePath("gone/Song.enf"), docs + "/Song.enf"},
        {dir.filePath("Song.enf"), dir.filePath("Song.enf")},
    };
    CDocManager manager;
    for (const Case& c : cases) {
        m_proposed.clear();
        CString name = c.given.toUtf8().constData();
        EXPECT_FALSE(manager.DoPromptFileName(name, 0, 0, FALSE, nullptr)) << c.given.toStdString();
        // Cancelling empties the name that was passed in, so a caller cannot go on with the old
        // one.
        EXPECT_TRUE(name.IsEmpty());
        ASSERT_EQ(m_proposed.size(), 1u);
        // Both sides are made absolute first, so a difference in notation alone does not fail the
        // test.
        EXPECT_EQ(QFileInfo(m_proposed[0]).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath())
            << c.given.toStdString();
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DocTmplRealTest, FrameClassThatMakesNoFrameFailsWithOneMessageAndNoLeftovers)
{
    // The counters are static and may carry over from another test.
    DocTmplPlainDoc::s_live = DocTmplNotAFrame::s_live = 0;
    CMultiDocTemplate tmpl(0, RUNTIME_CLASS(DocTmplPlainDoc), RUNTIME_CLASS(DocTmplNotAFrame), nullptr);
    // The object made from the runtime class is no frame, so the result is null and the object has
    // to be destroyed again.
    EXPECT_EQ(tmpl.CreateNewFrame(nullptr, nullptr), nullptr);
    EXPECT_EQ(DocTmplNotAFrame::s_live, 0);

    EXPECT_EQ(tmpl.OpenDocumentFile(nullptr, TRUE), nullptr);
    // One box for both calls together: CreateNewFrame and the failed open must not each report the
    // same failure.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(DocTmplPlainDoc::s_live, 0);
    EXPECT_EQ(DocTmplNotAFrame::s_live, 0);
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
    // A failed open uses up no number, so the next new document would still be the first.
    EXPECT_EQ(tmpl.m_nUntitledCount, 0u);
}

} // namespace
