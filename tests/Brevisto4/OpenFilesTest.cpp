// Opening files through the application: template choice, pseudo paths,
// the queue before the main window, files already open, the open-files
// dialog, and scanned pages saved as TIFF or put into an image document.
#include "Brevisto4App.h"

#include "AfxGlobals.h"
#include "AppServices.h"
#include "BVQtActionManager.h"
#include "CommonDialogs.h"
#include "ImageEditor/DibImage.h"
#include "DocTemplates.h"
#include "Document/DocManager.h"
#include "DocumentClasses.h"
#include "MDIFrameWnd.h"
#include "ImageEditor/ImageFiles.h"
#include "SettingsCatalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "support/ProfileAppFixture.h"

#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace bv;

// ---------------------------------------------------------------------------
// Recording templates and documents

struct OpenFilesCall
{
    int nTemplate;
    std::string path; // empty: a new document
};

std::vector<OpenFilesCall>& OpenFilesCalls()
{
    static std::vector<OpenFilesCall> calls;
    return calls;
}

class OpenFilesDoc : public CDocument
{
    DECLARE_DYNCREATE(OpenFilesDoc)
public:
    OpenFilesDoc() = default;
    ~OpenFilesDoc() override = default;
};
IMPLEMENT_DYNCREATE(OpenFilesDoc, CDocument)

// The application's busy flag at each open of a template.
std::vector<bool>& BusyWhileOpening()
{
    static std::vector<bool> s_busy;
    return s_busy;
}

// The real template's matching, with opening recorded instead of frames and
// files.
class OpenFilesTemplate : public CMultiExtDocTemplate
{
public:
    OpenFilesTemplate(int nIndex, UINT nIDResource, const char* pszStrings, CRuntimeClass* pDocClass)
        : CMultiExtDocTemplate(nIDResource, pDocClass, nullptr, nullptr), m_nIndex(nIndex)
    {
        m_strDocStrings = pszStrings;
    }

    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL /*bMakeVisible*/) override
    {
        OpenFilesCalls().push_back({m_nIndex, lpszPathName ? lpszPathName : ""});
        BusyWhileOpening().push_back(GetBrevistoApp() && GetBrevistoApp()->Busy);
        CDocument* pDoc = CreateNewDocument();
        if (!pDoc)
            return nullptr;
        if (lpszPathName)
            pDoc->SetPathName(lpszPathName, FALSE);
        else
            pDoc->OnNewDocument();
        return pDoc;
    }

    int m_nIndex;
};

// ---------------------------------------------------------------------------
// Message boxes and file dialogs answered by the test

struct OpenFilesBox
{
    std::string text;
    UINT nType;
};

std::vector<OpenFilesBox>& OpenFilesBoxes()
{
    static std::vector<OpenFilesBox> boxes;
    return boxes;
}
int g_openFilesBoxAnswer = 1;

int OpenFilesBoxDisplay(QWidget*, LPCSTR lpszText, LPCSTR, UINT nType)
{
    OpenFilesBoxes().push_back({lpszText ? lpszText : "", nType & 0xF});
    return g_openFilesBoxAnswer;
}

// Commands the pseudo paths post, caught before the application's own
// handlers while a test listens.
bool g_openFilesCatchCommands = false;
std::vector<int>& OpenFilesCommands()
{
    static std::vector<int> ids;
    return ids;
}

void OpenFilesCatch(int nID)
{
    static std::vector<int> registered;
    for (int id : registered)
        if (id == nID)
            return;
    registered.push_back(nID);
    CommandRegistration reg;
    reg.nID = nID;
    reg.nTargetKind = CommandTargetApplication;
    reg.accepts = [](CCmdTarget*) { return g_openFilesCatchCommands; };
    reg.handler = [nID](CCmdTarget*) { OpenFilesCommands().push_back(nID); };
    BVQtActionManager::Instance()->Register(reg);
}

DibImage* OpenFilesNewPage(int nType, int nWidth, int nHeight)
{
    DibImage* pPage = NewDibImage();
    if (pPage && AllocDibHeader(pPage, nHeight, nWidth, nType) != 0) {
        FreeDibImage(pPage);
        return nullptr;
    }
    if (pPage)
        std::memset(pPage->bits, 0, size_t(pPage->stride) * size_t(nHeight));
    return pPage;
}

void OpenFilesFreePages(std::vector<DibImage*>& pages)
{
    DeleteScannedPages(pages);
}

// ---------------------------------------------------------------------------
// Fixture: the application with six recording templates, a main window and
// answering hooks.

class OpenFilesTest : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void SetUp() override
    {
        bvtest::ProfileAppFixture<CBrevisto4App>::SetUp();
        if (!Started())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_savedStatic = CDocManager::bStaticInit;
        CDocManager::bStaticInit = FALSE;
        // Settings come with start-up, which these tests do not run.
        if (!m_app->GetSettingSet() || m_app->GetSettingInt(177) == -1)
            RegisterSettings(*m_app);

        // The registry exists before the main window, so its actions do not
        // belong to this test's window.
        BVQtActionManager::Instance();
        OpenFilesCatch(32863);
        OpenFilesCatch(32867);

        static const char* const kScore = "\nENF\nENF\nENF Files (*.enf)\n.enf\nenffile\nEnhanced Notation Format";
        static const char* const kMidi =
            "\n Mid\nMid Document\nMIDI (*.mid;*.rmi)\n.mid;.midi;.rmi\nMid.Document\nMidi Document";
        static const char* const kImage = "\n Image\nImage\nImage Files\n.tif;.tiff;.bmp;.pdf\nImage.Document\nImage Document";
        const UINT ids[] = {129, 20753, 20753, 20753, 271, 130};
        CDocTemplate** members[] = {&m_app->m_pScoreTemplate,     &m_app->m_pMidiOverviewTemplate,
                                  &m_app->m_pPianoRollTemplate, &m_app->m_pEventListTemplate,
                                  &m_app->m_pKaraokeTemplate,   &m_app->m_pImageTemplate};
        for (int i = 0; i < 6; ++i) {
            const char* strings = i == 0 ? kScore : i == 5 ? kImage : kMidi;
            CRuntimeClass* pClass = i == 5 ? RUNTIME_CLASS(CImageDoc) : RUNTIME_CLASS(OpenFilesDoc);
            auto* pTemplate = new OpenFilesTemplate(i, ids[i], strings, pClass);
            m_app->AddDocTemplate(pTemplate);
            *members[i] = pTemplate;
            m_templates.push_back(pTemplate);
        }

        OpenFilesCalls().clear();
        OpenFilesBoxes().clear();
        OpenFilesCommands().clear();
        g_openFilesBoxAnswer = 1;
        m_previousDisplay = CWinApp::SetMessageBoxDisplay(&OpenFilesBoxDisplay);
        m_previousFileHook = SetFileDialogAnswerHook({});
    }

    void TearDown() override
    {
        if (Started()) {
            g_openFilesCatchCommands = false;
            SetFileDialogAnswerHook(m_previousFileHook);
            CWinApp::SetMessageBoxDisplay(m_previousDisplay);
            // Documents first; the templates go with the application.
            for (CDocTemplate* pTemplate : m_templates) {
                POSITION pos = pTemplate->GetFirstDocPosition();
                std::vector<CDocument*> docs;
                while (pos)
                    docs.push_back(pTemplate->GetNextDoc(pos));
                for (CDocument* pDoc : docs)
                    delete pDoc;
            }
            RemoveMainWindow();
            CDocManager::bStaticInit = m_savedStatic;
        }
        bvtest::ProfileAppFixture<CBrevisto4App>::TearDown();
    }

    void CreateMainWindow()
    {
        m_pMainFrame = new CMDIFrameWnd;
        m_pWindow = new QMainWindow;
        m_pWindow->setCentralWidget(new QMdiArea);
        m_pMainFrame->Attach(m_pWindow);
        AfxGetModuleState()->m_pMainWnd = m_pMainFrame;
        m_app->m_pMainWnd = m_pMainFrame;
    }

    void RemoveMainWindow()
    {
        if (AfxGetModuleState()->m_pMainWnd == m_pMainFrame)
            AfxGetModuleState()->m_pMainWnd = nullptr;
        if (m_app && m_app->m_pMainWnd == m_pMainFrame)
            m_app->m_pMainWnd = nullptr;
        if (m_pMainFrame) {
            m_pMainFrame->Detach();
            delete m_pMainFrame;
            m_pMainFrame = nullptr;
        }
        delete m_pWindow.data();
    }

    static void RunPostedTasks()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    CDocument* FirstDocumentOf(int nTemplate) const
    {
        POSITION pos = m_templates[size_t(nTemplate)]->GetFirstDocPosition();
        return pos ? m_templates[size_t(nTemplate)]->GetNextDoc(pos) : nullptr;
    }

    int DocumentCount() const
    {
        int count = 0;
        for (CDocTemplate* pTemplate : m_templates) {
            POSITION pos = pTemplate->GetFirstDocPosition();
            while (pos) {
                pTemplate->GetNextDoc(pos);
                ++count;
            }
        }
        return count;
    }

    std::string PathIn(const char* name) const { return (m_dir.path() + QStringLiteral("/") + name).toStdString(); }

    QTemporaryDir m_dir;
    BOOL m_savedStatic = FALSE;
    std::vector<CDocTemplate*> m_templates;
    CMDIFrameWnd* m_pMainFrame = nullptr;
    QPointer<QMainWindow> m_pWindow;
    CWinApp::MessageBoxDisplay m_previousDisplay = nullptr;
    FileDialogAnswerHook m_previousFileHook;
};

// ---------------------------------------------------------------------------
// Template choice and pseudo paths

TEST_F(OpenFilesTest, OpensWithTheFirstTemplateThatKnowsTheExtension)
{
    if (!Started())
        return;
    CreateMainWindow();
    struct Row
    {
        const char* name;
        int nTemplate;
    };
    const Row rows[] = {
        {"Song.mid", 1}, {"notes.xyz", 0}, {"score.enf", 0}, {"Page.TIFF", 5},
        {"old.RMI", 1},  {"scan.pdf", 5},  {"noextension", 0}, {"dot.", 0},
        {".STARTRECOGNITION", 0},
    };
    for (const Row& row : rows) {
        OpenFilesCalls().clear();
        const std::string path = PathIn(row.name);
        CDocument* pDoc = m_app->OpenDocumentFile(path.c_str());
        ASSERT_EQ(OpenFilesCalls().size(), 1u) << row.name;
        EXPECT_EQ(OpenFilesCalls()[0].nTemplate, row.nTemplate) << row.name;
        EXPECT_EQ(OpenFilesCalls()[0].path, path) << row.name;
        EXPECT_NE(pDoc, nullptr) << row.name;
    }
    EXPECT_TRUE(OpenFilesBoxes().empty());
}

TEST_F(OpenFilesTest, TheApplicationIsBusyWhileAFileIsRead)
{
    if (!Started())
        return;
    CreateMainWindow();
    BusyWhileOpening().clear();
    m_app->Busy = false;
    m_app->OpenDocumentFile(PathIn("score.enf").c_str());
    EXPECT_EQ(BusyWhileOpening(), std::vector<bool>{true});
    EXPECT_FALSE(m_app->Busy);
    // A nested open (a recovery file) leaves the flag as it found it.
    m_app->Busy = true;
    m_app->OpenDocumentFile(PathIn("other.enf").c_str());
    EXPECT_TRUE(m_app->Busy);
    m_app->Busy = false;
}

TEST_F(OpenFilesTest, PseudoPathsPostTheirCommandsAndOpenNothing)
{
    if (!Started())
        return;
    CreateMainWindow();
    g_openFilesCatchCommands = true;
    for (int nID : {32863, 32867}) {
        if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(nID))
            pAction->setEnabled(true);
    }

    EXPECT_EQ(m_app->OpenDocumentFile("/nowhere/at/all/.startrecognition"), nullptr);
    EXPECT_EQ(m_app->OpenDocumentFile(".startscanning"), nullptr);
    // Nothing runs before the event loop delivers the posted commands.
    EXPECT_TRUE(OpenFilesCommands().empty());
    RunPostedTasks();
    EXPECT_EQ(OpenFilesCommands(), (std::vector<int>{32863, 32867}));
    EXPECT_TRUE(OpenFilesCalls().empty());
    EXPECT_EQ(DocumentCount(), 0);
}

TEST_F(OpenFilesTest, PathsBeforeTheMainWindowWaitAndOpenInOrderAfterStartUp)
{
    if (!Started())
        return;
    const std::string first = PathIn("b.enf");
    const std::string second = PathIn("a.mid");
    const std::string third = PathIn("c.tif");
    EXPECT_EQ(m_app->OpenDocumentFile(first.c_str()), nullptr);
    EXPECT_EQ(m_app->OpenDocumentFile(second.c_str()), nullptr);
    EXPECT_EQ(m_app->OpenDocumentFile(third.c_str()), nullptr);
    ASSERT_EQ(m_app->OpenPathsQueue.size(), 3u);
    EXPECT_STREQ(m_app->OpenPathsQueue[0].GetString(), first.c_str());
    EXPECT_TRUE(OpenFilesCalls().empty());

    CreateMainWindow();
    m_app->OpenQueuedPaths();
    // Posted, not opened yet.
    EXPECT_TRUE(OpenFilesCalls().empty());
    RunPostedTasks();
    ASSERT_EQ(OpenFilesCalls().size(), 3u);
    EXPECT_EQ(OpenFilesCalls()[0].path, first);
    EXPECT_EQ(OpenFilesCalls()[1].path, second);
    EXPECT_EQ(OpenFilesCalls()[2].path, third);
    EXPECT_EQ(OpenFilesCalls()[1].nTemplate, 1);
    EXPECT_EQ(OpenFilesCalls()[2].nTemplate, 5);

    // Posting happens once.
    OpenFilesCalls().clear();
    m_app->OpenQueuedPaths();
    RunPostedTasks();
    EXPECT_TRUE(OpenFilesCalls().empty());
}

// ---------------------------------------------------------------------------
// Files already open

TEST_F(OpenFilesTest, AnOpenUnchangedFileIsReportedWithItsFullPathAndNotLoadedAgain)
{
    if (!Started())
        return;
    CreateMainWindow();
    const std::string path = PathIn("Song.mid");
    CDocument* pDoc = m_app->OpenDocumentFile(path.c_str());
    ASSERT_NE(pDoc, nullptr);
    OpenFilesCalls().clear();

    EXPECT_EQ(m_app->OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_TRUE(OpenFilesCalls().empty());
    ASSERT_EQ(OpenFilesBoxes().size(), 1u);
    EXPECT_EQ(OpenFilesBoxes()[0].text, "Document " + path + " is already open.");
    EXPECT_EQ(OpenFilesBoxes()[0].nType, 0u);
    EXPECT_EQ(FirstDocumentOf(1), pDoc);
}

TEST_F(OpenFilesTest, AnOpenModifiedFileIsReloadedOnlyOnYes)
{
    if (!Started())
        return;
    CreateMainWindow();
    const std::string path = PathIn("Song.mid");
    CDocument* pDoc = m_app->OpenDocumentFile(path.c_str());
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    OpenFilesCalls().clear();

    const std::string expected = "Document " + path + " has been modified since last saving.\nReload ?";

    // No: the modified document stays.
    g_openFilesBoxAnswer = 7;
    EXPECT_EQ(m_app->OpenDocumentFile(path.c_str()), nullptr);
    ASSERT_EQ(OpenFilesBoxes().size(), 1u);
    EXPECT_EQ(OpenFilesBoxes()[0].text, expected);
    EXPECT_EQ(OpenFilesBoxes()[0].nType, 4u);
    EXPECT_TRUE(OpenFilesCalls().empty());
    EXPECT_EQ(FirstDocumentOf(1), pDoc);
    EXPECT_TRUE(pDoc->IsModified());

    // Yes: closed without saving and loaded anew.
    g_openFilesBoxAnswer = 6;
    CDocument* pNew = m_app->OpenDocumentFile(path.c_str());
    ASSERT_NE(pNew, nullptr);
    ASSERT_EQ(OpenFilesCalls().size(), 1u);
    EXPECT_EQ(OpenFilesCalls()[0].path, path);
    EXPECT_EQ(DocumentCount(), 1);
    EXPECT_EQ(FirstDocumentOf(1), pNew);
    EXPECT_FALSE(pNew->IsModified());
}

TEST_F(OpenFilesTest, AFileWhoseNameDiffersOnlyInCaseIsAnotherFile)
{
    if (!Started())
        return;
    CreateMainWindow();
    const std::string upper = PathIn("Song.mid");
    const std::string lower = PathIn("song.mid");
    CDocument* pUpper = m_app->OpenDocumentFile(upper.c_str());
    ASSERT_NE(pUpper, nullptr);
    pUpper->SetModifiedFlag(TRUE);
    OpenFilesCalls().clear();

    CDocument* pLower = m_app->OpenDocumentFile(lower.c_str());
    ASSERT_NE(pLower, nullptr);
    EXPECT_NE(pLower, pUpper);
    EXPECT_TRUE(OpenFilesBoxes().empty());
    ASSERT_EQ(OpenFilesCalls().size(), 1u);
    EXPECT_EQ(OpenFilesCalls()[0].path, lower);
    EXPECT_EQ(DocumentCount(), 2);
    EXPECT_TRUE(pUpper->IsModified());
    EXPECT_STREQ(pUpper->GetPathName().GetString(), upper.c_str());
}

// ---------------------------------------------------------------------------
// The open-files dialog

TEST_F(OpenFilesTest, FilesChosenInTheOpenDialogOpenInTheDialogsOrder)
{
    if (!Started())
        return;
    CreateMainWindow();
    const std::string first = PathIn("z.enf");
    const std::string second = PathIn("a.mid");
    FileDialogRequest seen;
    SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        seen = request;
        request.chosen = {QString::fromStdString(first), QString::fromStdString(second)};
    });
    m_app->OnFileOpen();

    EXPECT_EQ(seen.kind, FileDialogRequest::OpenMany);
    EXPECT_EQ(seen.caption, QStringLiteral("Select one or more files to open"));
    EXPECT_EQ(seen.filters, QStringLiteral("Brevisto Files (*.enf);;MIDI Files (*.rmi *.mid);;"
                                           "Image Files (*.tif *.tiff *.pdf *.bmp);;All Files (*.*, *)"));
    ASSERT_EQ(OpenFilesCalls().size(), 2u);
    EXPECT_EQ(OpenFilesCalls()[0].path, first);
    EXPECT_EQ(OpenFilesCalls()[0].nTemplate, 0);
    EXPECT_EQ(OpenFilesCalls()[1].path, second);
    EXPECT_EQ(OpenFilesCalls()[1].nTemplate, 1);
}

TEST_F(OpenFilesTest, OpenDialogStartsInTheScoreFolderWithTheStoredFileKind)
{
    if (!Started())
        return;
    CreateMainWindow();
    const CString strFolder(m_dir.path().toUtf8().constData());
    m_app->SetSettingString(266, strFolder);
    m_app->SetSettingString(267, "/midi/folder");
    m_app->SetSettingString(268, "/image/folder");
    struct Row
    {
        int nKind;
        const char* filter;
    };
    const Row rows[] = {
        {1, "Brevisto Files (*.enf)"},
        {2, "MIDI Files (*.rmi *.mid)"},
        {3, "Image Files (*.tif *.tiff *.pdf *.bmp)"},
        {0, "All Files (*.*, *)"},
        {6, "All Files (*.*, *)"},
    };
    for (const Row& row : rows) {
        m_app->SetSettingInt(177, row.nKind);
        FileDialogRequest seen;
        SetFileDialogAnswerHook([&](FileDialogRequest& request) { seen = request; });
        m_app->OnFileOpen();
        EXPECT_EQ(seen.selectedFilter.toStdString(), row.filter) << row.nKind;
        // No view is active: the score folder.
        EXPECT_EQ(seen.startPath, m_dir.path()) << row.nKind;
        // Nothing is written back.
        EXPECT_EQ(m_app->GetSettingInt(177), row.nKind);
    }
    EXPECT_TRUE(OpenFilesCalls().empty());
}

// ---------------------------------------------------------------------------
// Scanned pages

class OpenFilesScanTest : public OpenFilesTest
{
protected:
    void AnswerSaveAs(const QString& path, DWORD dwFilter)
    {
        SetFileDialogAnswerHook([this, path, dwFilter](FileDialogRequest& request) {
            m_saveRequest = request;
            if (!path.isEmpty())
                request.chosen = {path};
            request.chosenFilter = BuildFileDialogFilter(dwFilter);
        });
    }

    // Two bilevel pages and one gray page (a dark band on its left).
    std::vector<DibImage*> MakePages()
    {
        std::vector<DibImage*> pages;
        for (int i = 0; i < 2; ++i) {
            DibImage* pPage = OpenFilesNewPage(DIB_BILEVEL, 40 + i, 20);
            pPage->bits[0] = 0xF0; // bottom row: four black pixels
            pages.push_back(pPage);
        }
        DibImage* pGray = OpenFilesNewPage(DIB_GRAY8, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                pGray->bits[y * pGray->stride + x] = x < 4 ? 20 : 230;
        pages.push_back(pGray);
        return pages;
    }

    FileDialogRequest m_saveRequest;
};

struct OpenFilesTiffInfo
{
    int nPages = 0;
    int nCompression = 0;
    std::vector<std::uint32_t> widths;
};

OpenFilesTiffInfo OpenFilesReadTiff(const std::string& path)
{
    OpenFilesTiffInfo info;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return info;
    do {
        std::uint32_t width = 0;
        std::uint16_t compression = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        info.widths.push_back(width);
        info.nCompression = compression;
        ++info.nPages;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return info;
}

TEST_F(OpenFilesScanTest, CancelledSaveDialogSavesNothing)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages = MakePages();
    AnswerSaveAs(QString(), 4096);
    EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 1), 0);
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(m_saveRequest.kind, FileDialogRequest::SaveAs);
    EXPECT_EQ(m_saveRequest.caption, QStringLiteral("Save as"));
    EXPECT_EQ(m_saveRequest.filters,
              QStringLiteral("Tiff Uncompressed (*.tif *.tiff);;Tiff CCITT G4 (*.tif *.tiff)"));
    EXPECT_EQ(m_saveRequest.selectedFilter, QStringLiteral("Tiff CCITT G4 (*.tif *.tiff)"));
    EXPECT_TRUE(m_saveRequest.startPath.isEmpty());
    EXPECT_TRUE(OpenFilesCalls().empty());
    EXPECT_EQ(m_app->PendingActionFlags & kPendingBeginRecognition, 0u);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    std::vector<DibImage*> none;
    EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(none, 1), 0);
    OpenFilesFreePages(pages);
}

TEST_F(OpenFilesScanTest, PagesAreSavedAsTifReplacingAnExistingFileInTheChosenCompression)
{
    if (!Started())
        return;
    CreateMainWindow();
    struct Row
    {
        DWORD dwFilter;
        int nCompression;
    };
    for (const Row& row : {Row{4096, COMPRESSION_CCITTFAX4}, Row{1024, COMPRESSION_NONE}}) {
        const std::string target = PathIn("scan.tif");
        {
            QFile old(QString::fromStdString(target));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("not a tiff");
        }
        m_app->SetSettingString(268, "/elsewhere");
        LastScannedFilePath().Empty();
        std::vector<DibImage*> pages = MakePages();
        AnswerSaveAs(QString::fromStdString(PathIn("scan.tiff")), row.dwFilter);

        EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 0), 1) << row.dwFilter;
        EXPECT_TRUE(pages.empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(PathIn("scan.tiff"))));
        const OpenFilesTiffInfo info = OpenFilesReadTiff(target);
        EXPECT_EQ(info.nPages, 3) << row.dwFilter;
        EXPECT_EQ(info.nCompression, row.nCompression) << row.dwFilter;
        EXPECT_EQ(info.widths, (std::vector<std::uint32_t>{40, 41, 16}));
        // Only the one file is left in the folder.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"scan.tif"});
        EXPECT_STREQ(m_app->GetSettingString(268).GetString(), m_dir.path().toUtf8().constData());
        EXPECT_STREQ(LastScannedFilePath().GetString(), target.c_str());
        EXPECT_TRUE(OpenFilesCalls().empty());
        EXPECT_TRUE(OpenFilesBoxes().empty());
    }
}

TEST_F(OpenFilesScanTest, GrayPagesAreWrittenBlackAndWhite)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages = MakePages();
    AnswerSaveAs(QString::fromStdString(PathIn("gray")), 1024);
    const mode_t previousMask = ::umask(027);
    ASSERT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 0), 1);
    ::umask(previousMask);
    // The user's file, not a private temporary one.
    struct stat st {};
    ASSERT_EQ(::stat(PathIn("gray.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    TIFF* tiff = TIFFOpen(PathIn("gray.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    ASSERT_TRUE(TIFFSetDirectory(tiff, 2));
    std::uint16_t bits = 0;
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tiff)));
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 0, 0), 1);
    // The dark band black (1), the light rest white (0).
    EXPECT_EQ(row[0], 0xF0);
    EXPECT_EQ(row[1], 0x00);
    TIFFClose(tiff);

    // Read back through the image library: every page bilevel, ink black.
    int nCode = 0;
    ImageShell* pShell = ReadImageFile(PathIn("gray.tif").c_str(), &nCode);
    ASSERT_NE(pShell, nullptr);
    ASSERT_EQ(GetShellPageCount(pShell), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetImageBitCount(GetShellPage(pShell, i)), 1) << i;
    EXPECT_EQ(GetImageRow(GetShellPage(pShell, 2), 0)[0], 0xF0);
    EXPECT_EQ(GetImageRow(GetShellPage(pShell, 0), 19)[0], 0xF0) << "a bilevel page keeps its ink black";
    FreeImageShell(pShell);
}

TEST_F(OpenFilesScanTest, RecognitionStartsInANewScoreAfterSaving)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages = MakePages();
    AnswerSaveAs(QString::fromStdString(PathIn("rec.tif")), 4096);
    m_app->PendingActionFlags = 0;
    EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 1), 1);
    EXPECT_NE(m_app->PendingActionFlags & kPendingBeginRecognition, 0u);
    ASSERT_EQ(OpenFilesCalls().size(), 1u);
    EXPECT_EQ(OpenFilesCalls()[0].nTemplate, 0);
    EXPECT_EQ(OpenFilesCalls()[0].path, "");
}

TEST_F(OpenFilesScanTest, APageThatCannotBeWrittenIsReportedAndNoRecognitionStarts)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages = MakePages();
    // A page kind that cannot be made bilevel, second in the list.
    pages.insert(pages.begin() + 1, OpenFilesNewPage(DIB_4BIT, 8, 8));
    AnswerSaveAs(QString::fromStdString(PathIn("part.tif")), 4096);
    m_app->PendingActionFlags = 0;
    EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 1), 0);
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(OpenFilesBoxes().size(), 1u);
    EXPECT_NE(OpenFilesBoxes()[0].text.find("Page 2"), std::string::npos) << OpenFilesBoxes()[0].text;
    EXPECT_EQ(m_app->PendingActionFlags & kPendingBeginRecognition, 0u);
    EXPECT_TRUE(OpenFilesCalls().empty());
    // The pages that could be written are kept.
    EXPECT_EQ(OpenFilesReadTiff(PathIn("part.tif")).nPages, 3);
}

TEST_F(OpenFilesScanTest, AFolderThatCannotTakeTheFileIsReportedAndThePagesStay)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages = MakePages();
    AnswerSaveAs(QString::fromStdString(PathIn("missing/folder/scan.tif")), 4096);
    EXPECT_EQ(m_app->SaveScannedPagesAndRecognize(pages, 1), 0);
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(OpenFilesBoxes().size(), 1u);
    EXPECT_TRUE(OpenFilesCalls().empty());
    OpenFilesFreePages(pages);
}

TEST_F(OpenFilesScanTest, ImageEditorTakesAtMost128PagesAndFreesTheRest)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> pages;
    std::vector<DibImage*> records;
    for (int i = 0; i < 130; ++i) {
        records.push_back(OpenFilesNewPage(DIB_BILEVEL, 8, 8));
        pages.push_back(records.back());
    }
    EXPECT_EQ(m_app->OpenScannedPagesInImageEditor(pages), 1);
    EXPECT_TRUE(pages.empty());
    auto* pDoc = dynamic_cast<CImageDoc*>(FirstDocumentOf(5));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetPageCount(), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(pDoc->GetPage(i), records[size_t(i)]);
    EXPECT_EQ(pDoc->GetCurrentPageIndex(), 0);
    EXPECT_EQ(pDoc->GetTool(), 1);
    EXPECT_TRUE(pDoc->IsModified());
}

TEST_F(OpenFilesScanTest, ImageEditorNormalisesThePagesWhenEveryPageWasTaken)
{
    if (!Started())
        return;
    CreateMainWindow();
    std::vector<DibImage*> none;
    EXPECT_EQ(m_app->OpenScannedPagesInImageEditor(none), 0);
    EXPECT_TRUE(OpenFilesCalls().empty());

    std::vector<DibImage*> pages = MakePages();
    EXPECT_EQ(m_app->OpenScannedPagesInImageEditor(pages), 1);
    auto* pDoc = dynamic_cast<CImageDoc*>(FirstDocumentOf(5));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(pDoc->GetPage(i), nullptr);
    EXPECT_EQ(pDoc->GetTool(), 1);
    ASSERT_EQ(OpenFilesCalls().size(), 1u);
    EXPECT_EQ(OpenFilesCalls()[0].nTemplate, 5);
}

} // namespace

namespace {

TEST(OpenFilesDialogTest, FilterTextsAndTheirBits)
{
    EXPECT_EQ(bv::BuildFileDialogFilter(2 | 1), QStringLiteral("Brevisto Files (*.enf);;All Files (*.*, *)"));
    EXPECT_TRUE(bv::BuildFileDialogFilter(0).isEmpty());
    EXPECT_EQ(bv::FileDialogFilterBit(QStringLiteral("Bitmap (*.bmp)")), 0x4000u);
    EXPECT_EQ(bv::FileDialogFilterBit(QStringLiteral("Tiff CCITT G4 (*.tif *.tiff)")), 4096u);
    EXPECT_EQ(bv::FileDialogFilterBit(QString()), 1u);
}

} // namespace
