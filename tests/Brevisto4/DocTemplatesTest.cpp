// Document templates of the program: file-type matching, registration order,
// making a score from a part, the document classes without their readers and
// the generated sample pages.
#include "DocTemplates.h"
#include "DocumentClasses.h"
#include "ImageEditor/ImagePictures.h"

#include "AfxGlobals.h"
#include "ImageEditor/DibImage.h"
#include "Document/DocManager.h"
#include "FrameWnd.h"
#include "ResourceStrings.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include "support/ProfileAppFixture.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

using namespace bv;

// A score document that records how the template fills it from a part.
class DocTplRecordingScoreDoc : public CBrevisto4Doc
{
    DECLARE_DYNCREATE(DocTplRecordingScoreDoc)

public:
    // The template creates the document itself from its runtime class, so what this call sees goes
    // into statics that the test can read afterwards. Returning TRUE tells the template that the
    // fill succeeded, without any part being copied.
    BOOL InitFromScore(CBrevisto4Doc* pSource, int nPart) override
    {
        s_seenSource = pSource;
        s_seenPart = nPart;
        s_titleWhenFilled = GetTitle();
        return TRUE;
    }
    // The statics outlive a single test, so a test calls this before it uses the class. The part
    // number -1 cannot be mistaken for the part 3 that the test passes.
    static void Reset()
    {
        s_seenSource = nullptr;
        s_seenPart = -1;
        s_titleWhenFilled.Empty();
    }
    static inline CBrevisto4Doc* s_seenSource = nullptr;
    static inline int s_seenPart = -1;
    static inline CString s_titleWhenFilled;
};
// Gives the class a runtime class that can create objects, which is how a template makes its
// document. Naming CBrevisto4Doc as the base lets it pass where a score document is required.
IMPLEMENT_DYNCREATE(DocTplRecordingScoreDoc, CBrevisto4Doc)

namespace {

// Records the framework's message boxes instead of showing them.
std::vector<std::string>& DocTplBoxes()
{
    // The box handler is a plain function pointer with no context argument, so it reaches the list
    // through this function-local static.
    static std::vector<std::string> s_boxes;
    return s_boxes;
}

int DocTplRecordBox(LPCSTR text, UINT, UINT)
{
    // Building a std::string from a null pointer is undefined, so a null text is recorded as an
    // empty string.
    DocTplBoxes().emplace_back(text ? text : "");
    return 1;
}

// Template-level state every test here starts from: templates made at run
// time, boxes recorded, no document-class or frame hooks.
class DocTplScope
{
public:
    DocTplScope()
    {
        // The tests compare box texts with strings fetched by LoadString, such as 61700, so the
        // string table has to be registered first.
        res::RegisterResourceStringTable();
        m_savedStatic = CDocManager::bStaticInit;
        // As in MFC, the flag decides at construction whether a template is treated as a static
        // object or as one made at run time. It must therefore be cleared before a test constructs
        // its first template.
        CDocManager::bStaticInit = FALSE;
        m_previousHandler = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&DocTplRecordBox);
        DocTplBoxes().clear();
        // Installing a set of empty hooks returns the set that was in force, which the destructor
        // puts back.
        m_previousFrameHooks = SetDocTemplateFrameHooks(DocTemplateFrameHooks{});
    }
    // Restoring the hooks here means that a test which installs its own through UseFakeFrames
    // needs no cleanup, even when a failed ASSERT leaves it early.
    ~DocTplScope()
    {
        SetDocTemplateFrameHooks(m_previousFrameHooks);
        AfxSetMessageBoxHandler(m_previousHandler);
        CDocManager::bStaticInit = m_savedStatic;
    }

private:
    BOOL m_savedStatic = TRUE;
    AfxMessageBoxHandler m_previousHandler = nullptr;
    DocTemplateFrameHooks m_previousFrameHooks;
};

class DocTplTestApp : public CWinApp
{
public:
    DocTplTestApp(int& argc, char** argv) : CWinApp("bv-doctpl-test", argc, argv) {}
};

std::vector<CDocTemplate*> DocTplRegisteredTemplates(CWinApp& app)
{
    std::vector<CDocTemplate*> result;
    // GetNextDocTemplate moves pos on and makes it null after the last template, so an app without
    // templates gives an empty vector. The result keeps the order of the app's list.
    POSITION pos = app.GetFirstDocTemplatePosition();
    while (pos)
        result.push_back(app.GetNextDocTemplate(pos));
    return result;
}

// ---- Registration and MatchDocType over the six real templates -------------

class DocTplRegisteredTest : public bvtest::ProfileAppFixture<DocTplTestApp>
{
protected:
    // The order matters: the base class starts the app that the templates are registered with,
    // then the scope clears the static flag, and then the templates are constructed. When the app
    // does not start, the scope and the template pointers stay null, which is why each test checks
    // Started() before it touches them.
    void SetUp() override
    {
        bvtest::ProfileAppFixture<DocTplTestApp>::SetUp();
        if (!Started())
            return;
        m_scope = std::make_unique<DocTplScope>();
        ASSERT_TRUE(CreateDocumentTemplates(m_app.get(), m_templates));
    }
    // The documents go first, while the templates that hold them still exist. The scope goes last,
    // so message boxes are still recorded while the base class shuts the app down.
    void TearDown() override
    {
        for (CBrevisto4Doc* pDoc : m_openDocs)
            delete pDoc;
        m_openDocs.clear();
        bvtest::ProfileAppFixture<DocTplTestApp>::TearDown();
        m_scope.reset();
    }

    // A document with a path, held by one template.
    CBrevisto4Doc* OpenIn(int nTemplate, const char* path)
    {
        auto* pDoc = new CBrevisto4Doc;
        // The path is set directly instead of opening a file, so the file need not exist.
        // MatchDocType sees the document because AddDocument puts it in the template's list, and
        // TearDown deletes it through m_openDocs.
        pDoc->m_strPathName = path;
        m_templates[nTemplate]->AddDocument(pDoc);
        m_openDocs.push_back(pDoc);
        return pDoc;
    }

    std::unique_ptr<DocTplScope> m_scope;
    // Filled by CreateDocumentTemplates. The tests rely on these indexes: 0 score, 1 MIDI
    // overview, 2 piano roll, 3 event list, 4 karaoke, 5 page images.
    CDocTemplate* m_templates[kDocTemplateCount] = {};
    std::vector<CBrevisto4Doc*> m_openDocs;
};

TEST_F(DocTplRegisteredTest, SixTemplatesInBitOrderWithTheirClasses)
{
    if (!Started())
        return;
    struct Expected
    {
        UINT id;
        const CRuntimeClass* tmpl;
        const CRuntimeClass* doc;
        const CRuntimeClass* frame;
        const CRuntimeClass* view;
    };
    // Three entries share the resource id 20753 and differ in their view class, so an id alone
    // does not identify a template. The index does.
    const Expected expected[kDocTemplateCount] = {
        {129, RUNTIME_CLASS(CBrevistoMultiDocTemplate), RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
         RUNTIME_CLASS(CBrevisto4View)},
        {20753, RUNTIME_CLASS(CMultiExtDocTemplate), RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiBaseFrame),
         RUNTIME_CLASS(CMidiOverView)},
        {20753, RUNTIME_CLASS(CMultiExtDocTemplate), RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiFrame),
         RUNTIME_CLASS(CMidiPianoRoll)},
        {20753, RUNTIME_CLASS(CMultiExtDocTemplate), RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiBaseFrame),
         RUNTIME_CLASS(CMidiEventList)},
        {271, RUNTIME_CLASS(CMultiExtDocTemplate), RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiKaraokeFrame),
         RUNTIME_CLASS(CMidiKaraokeView)},
        {130, RUNTIME_CLASS(CMultiExtDocTemplate), RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CImageFrame),
         RUNTIME_CLASS(CImageView)},
    };
    const std::vector<CDocTemplate*> registered = DocTplRegisteredTemplates(*m_app);
    ASSERT_EQ(registered.size(), size_t(kDocTemplateCount));
    for (int i = 0; i < kDocTemplateCount; ++i) {
        SCOPED_TRACE(i);
        // The array and the app's own list must hold the same pointers in the same order, since
        // code may reach a template either way.
        EXPECT_EQ(registered[size_t(i)], m_templates[i]);
        EXPECT_EQ(m_templates[i]->GetRuntimeClass(), expected[i].tmpl);
        EXPECT_EQ(m_templates[i]->m_nIDResource, expected[i].id);
        EXPECT_EQ(m_templates[i]->m_pDocClass, expected[i].doc);
        EXPECT_EQ(m_templates[i]->m_pFrameClass, expected[i].frame);
        EXPECT_EQ(m_templates[i]->m_pViewClass, expected[i].view);
    }
    // The MIDI views are all MIDI views (the drawn ones, and the event list
    // as a form); the score and image views are not.
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(m_templates[i]->m_pViewClass->IsDerivedFrom(i == 3 ? RUNTIME_CLASS(CMidiFormView)
                                                                       : RUNTIME_CLASS(CMidiScrView)));
    EXPECT_FALSE(RUNTIME_CLASS(CBrevisto4View)->IsDerivedFrom(RUNTIME_CLASS(CMidiScrView)));
    EXPECT_FALSE(RUNTIME_CLASS(CImageView)->IsDerivedFrom(RUNTIME_CLASS(CMidiScrView)));
    // The piano-roll frame and the karaoke frame are MIDI frames.
    EXPECT_TRUE(RUNTIME_CLASS(CMidiFrame)->IsDerivedFrom(RUNTIME_CLASS(CMidiBaseFrame)));
    EXPECT_TRUE(RUNTIME_CLASS(CMidiKaraokeFrame)->IsDerivedFrom(RUNTIME_CLASS(CMidiBaseFrame)));

    CString filter;
    // The filter is a list of extensions, each with its dot, separated by semicolons. Matching has
    // to compare a path's extension with one whole entry, as the rows of the next test show.
    ASSERT_TRUE(m_templates[5]->GetDocString(filter, CDocTemplate::filterExt));
    EXPECT_STREQ(filter.GetString(), ".tif;.tiff;.bmp;.pdf");
}

TEST_F(DocTplRegisteredTest, MatchDocTypeByExtension)
{
    if (!Started())
        return;
    // Expected answers of score, overview, piano roll, event list, karaoke, image.
    struct Row
    {
        const char* path;
        // The numbers are MFC's match confidences: 3 is yesAttemptForeign and 4 is
        // yesAttemptNative. A template thus answers 3 even for an extension it does not list, or
        // for an empty path, and 4 marks the templates whose filter contains the extension.
        int answers[kDocTemplateCount];
    };
    // Two rows show how the extension is cut out. "page.mid;.rmi" yields ".rmi", so the four MIDI
    // templates answer 4, although the name contains a piece of the filter text itself.
    // "page.mid.txt" yields ".txt" and gets 3 everywhere. A bare dot or the partial ".mi" must not
    // match as a fragment of a longer entry.
    const Row rows[] = {
        {"/music/Song.MID", {3, 4, 4, 4, 4, 3}},
        {"/music/song.midi", {3, 4, 4, 4, 4, 3}},
        {"/music/song.rmi", {3, 4, 4, 4, 4, 3}},
        {"/music/score.enf", {4, 3, 3, 3, 3, 3}},
        {"/music/Score.ENF", {4, 3, 3, 3, 3, 3}},
        {"/scans/page.TIFF", {3, 3, 3, 3, 3, 4}},
        {"/scans/page.tif", {3, 3, 3, 3, 3, 4}},
        {"/scans/page.pdf", {3, 3, 3, 3, 3, 4}},
        {"/scans/page.bmp", {3, 3, 3, 3, 3, 4}},
        {"/scans/page.", {3, 3, 3, 3, 3, 3}},
        {"/scans/page", {3, 3, 3, 3, 3, 3}},
        {"/scans/page.mi", {3, 3, 3, 3, 3, 3}},
        // Only the last dot counts.
        {"/scans/page.mid;.rmi", {3, 4, 4, 4, 4, 3}},
        {"/scans/page.mid.txt", {3, 3, 3, 3, 3, 3}},
        {"/scans/notes.xyz", {3, 3, 3, 3, 3, 3}},
        {"", {3, 3, 3, 3, 3, 3}},
    };
    for (const Row& row : rows) {
        for (int t = 0; t < kDocTemplateCount; ++t) {
            SCOPED_TRACE(std::string(row.path) + " template " + std::to_string(t));
            // A deliberately wrong non-null pointer goes in, so the null check below proves that
            // MatchDocType clears the argument itself. The test does not dereference it.
            CDocument* pMatch = reinterpret_cast<CDocument*>(this);
            EXPECT_EQ(int(m_templates[t]->MatchDocType(row.path, pMatch)), row.answers[t]);
            EXPECT_EQ(pMatch, nullptr);
        }
    }
}

TEST_F(DocTplRegisteredTest, AlreadyOpenOnlyForTheExactPath)
{
    if (!Started())
        return;
    // Another document sits ahead of the wanted one in the same template, so the search has to go
    // past a non-matching path and return the second entry.
    CBrevisto4Doc* pFirst = OpenIn(0, "/music/Other.mid");
    CBrevisto4Doc* pSong = OpenIn(0, "/music/Song.mid");
    ASSERT_NE(pFirst, pSong);

    CDocument* pMatch = nullptr;
    EXPECT_EQ(m_templates[0]->MatchDocType("/music/Song.mid", pMatch), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(pMatch, pSong);
    // Only the template holding the document says it is open.
    EXPECT_EQ(m_templates[1]->MatchDocType("/music/Song.mid", pMatch), CDocTemplate::yesAttemptNative);
    // pMatch still held pSong from the call before, so null here shows that a template without the
    // document clears the old result.
    EXPECT_EQ(pMatch, nullptr);

    // Another letter case is another file on a case-sensitive file system.
    const char* otherCases[] = {"/music/song.mid", "/MUSIC/Song.mid", "/music/Song.MID"};
    for (const char* path : otherCases) {
        SCOPED_TRACE(path);
        // Set again on each round, because the preceding call leaves it null and a missing reset
        // would otherwise go unnoticed.
        pMatch = pSong;
        EXPECT_EQ(m_templates[0]->MatchDocType(path, pMatch), CDocTemplate::yesAttemptForeign);
        EXPECT_EQ(pMatch, nullptr);
        EXPECT_EQ(m_templates[2]->MatchDocType(path, pMatch), CDocTemplate::yesAttemptNative);
        EXPECT_EQ(pMatch, nullptr);
    }
    pMatch = pSong;
    // A trailing slash makes a different string, so the open document is not found and the answer
    // falls back to the extension, which the score template does not list.
    EXPECT_EQ(m_templates[0]->MatchDocType("/music/Song.mid/", pMatch), CDocTemplate::yesAttemptForeign);
    EXPECT_EQ(pMatch, nullptr);
    // An open path ending in a bare dot is still open.
    CBrevisto4Doc* pDot = OpenIn(5, "/scans/page.");
    // The path "/scans/page." earns just 3 by its extension in the table above, so this answer
    // shows that open documents are looked up regardless of the extension. The class of the held
    // document plays no part, as a score document sits in the image template here.
    EXPECT_EQ(m_templates[5]->MatchDocType("/scans/page.", pMatch), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(pMatch, pDot);
}

// ---- Score from a part ---------------------------------------------------------

class DocTplFromPartTest : public ::testing::Test
{
protected:
    void SetUp() override { m_scope = std::make_unique<DocTplScope>(); }
    void TearDown() override { m_scope.reset(); }

    static CFrameWnd* MakeFakeFrame(CDocTemplate*, CDocument*, CFrameWnd*)
    {
        // Counted before the outcome is decided, so a refused frame counts as an attempt too.
        ++s_framesMade;
        return s_failFrame ? nullptr : &s_fakeFrame();
    }
    static void RecordInitialUpdate(CDocTemplate*, CFrameWnd* pFrame, CDocument* pDoc, BOOL bVisible)
    {
        s_updates.push_back({pFrame, pDoc, bVisible});
    }
    // Just notes the pointer. The frame is a static object, so deleting it here would be an error.
    static void RecordDestroy(CFrameWnd* pFrame) { s_destroyed.push_back(pFrame); }
    static CFrameWnd& s_fakeFrame()
    {
        static CFrameWnd frame;
        return frame;
    }
    // Call this after the scope exists, since the scope's constructor installs empty hooks and
    // would undo these. The records are static and shared by the tests of the fixture, so they are
    // cleared here. With bFail set, createNewFrame returns null.
    void UseFakeFrames(bool bFail)
    {
        s_failFrame = bFail;
        s_framesMade = 0;
        s_updates.clear();
        s_destroyed.clear();
        DocTemplateFrameHooks hooks;
        hooks.createNewFrame = &MakeFakeFrame;
        hooks.initialUpdateFrame = &RecordInitialUpdate;
        hooks.destroyFrame = &RecordDestroy;
        SetDocTemplateFrameHooks(hooks);
    }

    struct Update
    {
        CFrameWnd* frame;
        CDocument* doc;
        BOOL visible;
    };
    static inline bool s_failFrame = false;
    static inline int s_framesMade = 0;
    static inline std::vector<Update> s_updates;
    static inline std::vector<CFrameWnd*> s_destroyed;

    std::unique_ptr<DocTplScope> m_scope;
};

TEST_F(DocTplFromPartTest, NoDocumentClassShows61700AndMakesNoFrame)
{
    UseFakeFrames(false);
    CBrevistoMultiDocTemplate tmpl(129, nullptr, RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CBrevisto4View));
    CBrevisto4Doc source;
    CString expectedText;
    // The expected text is loaded by id rather than typed in, so the test follows the string
    // table.
    expectedText.LoadString(61700);
    EXPECT_EQ(tmpl.CreateDocumentFromPart(&source, 0), nullptr);
    ASSERT_EQ(DocTplBoxes().size(), 1u);
    EXPECT_EQ(DocTplBoxes()[0], expectedText.GetString());
    // The missing document class is detected before any window is asked for, so there is no frame
    // to undo.
    EXPECT_EQ(s_framesMade, 0);
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
    EXPECT_EQ(tmpl.m_nUntitledCount, 0u);
}

TEST_F(DocTplFromPartTest, ADocumentClassThatIsNoScoreIsRefused)
{
    UseFakeFrames(false);
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    CBrevisto4Doc source;
    // The runtime class can create an object here, but a CImageDoc is not a CBrevisto4Doc and
    // cannot be filled from a score. The failure is reported once and leaves no document in the
    // template.
    EXPECT_EQ(tmpl.CreateDocumentFromPart(&source, 0), nullptr);
    EXPECT_EQ(DocTplBoxes().size(), 1u);
    EXPECT_EQ(s_framesMade, 0);
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
}

TEST_F(DocTplFromPartTest, NoFrameShows61700AndFreesTheDocument)
{
    UseFakeFrames(true);
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    CBrevisto4Doc source;
    EXPECT_EQ(tmpl.CreateDocumentFromPart(&source, 2), nullptr);
    EXPECT_EQ(DocTplBoxes().size(), 1u);
    EXPECT_EQ(s_framesMade, 1);
    // The document was created before the frame failed, so the template's list must be empty again
    // afterwards.
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(s_updates.empty());
    // A failed attempt uses up no number, so the next score still gets the title this one would
    // have had.
    EXPECT_EQ(tmpl.m_nUntitledCount, 0u);
}

TEST_F(DocTplFromPartTest, APartThatCannotBeTakenOverLeavesNothing)
{
    // No score subsystem: the part cannot be copied, so no empty window
    // pretends to hold it.
    UseFakeFrames(false);
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    CBrevisto4Doc source;
    EXPECT_EQ(tmpl.CreateDocumentFromPart(&source, 1), nullptr);
    EXPECT_EQ(DocTplBoxes().size(), 1u);
    // The frame already exists when the copy fails, so it must be handed back through the
    // destroyFrame hook. The update hook must not have run, as that would have shown the window.
    ASSERT_EQ(s_destroyed.size(), 1u);
    EXPECT_EQ(s_destroyed[0], &s_fakeFrame());
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(s_updates.empty());
    EXPECT_EQ(tmpl.m_nUntitledCount, 0u);
}

TEST_F(DocTplFromPartTest, FilledFromThePartTitledCountedAndShown)
{
    UseFakeFrames(false);
    DocTplRecordingScoreDoc::Reset();
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(DocTplRecordingScoreDoc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    // Starting from 2 makes the numbering visible: the next document is number 3, which gives the
    // title "ENF3" and leaves the counter at 3.
    tmpl.m_nUntitledCount = 2;
    CBrevisto4Doc source;
    CBrevisto4Doc* pDoc = tmpl.CreateDocumentFromPart(&source, 3);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(DocTplBoxes().empty());
    EXPECT_EQ(DocTplRecordingScoreDoc::s_seenSource, &source);
    EXPECT_EQ(DocTplRecordingScoreDoc::s_seenPart, 3);
    // The default title is given before the part is copied in.
    EXPECT_STREQ(DocTplRecordingScoreDoc::s_titleWhenFilled.GetString(), "ENF3");
    EXPECT_EQ(tmpl.m_nUntitledCount, 3u);
    ASSERT_EQ(s_updates.size(), 1u);
    EXPECT_EQ(s_updates[0].frame, &s_fakeFrame());
    EXPECT_EQ(s_updates[0].doc, pDoc);
    EXPECT_TRUE(s_updates[0].visible);
    POSITION pos = tmpl.GetFirstDocPosition();
    EXPECT_EQ(tmpl.GetNextDoc(pos), pDoc);
    // The returned document is deleted by the test, and this happens while tmpl, whose list holds
    // it, is still alive.
    delete pDoc;
}

// ---- Document classes without their readers ---------------------------------

TEST_F(DocTplFromPartTest, OpeningAFileFailsWithItsMessageAndLeavesNothing)
{
    bvtest::ScopedGuiApp app;
    UseFakeFrames(false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        CRuntimeClass* doc;
        UINT id;
        std::string path;
        // The unreadable-file message; else the framework's for a missing file.
        bool unreadable;
    };
    // A MIDI file without its reader is refused with the unreadable-file
    // message; a score file or a page image that does not exist gets the
    // framework's message.
    const std::string midi = (QDir(dir.path()).filePath("Song%s%n.mid")).toStdString();
    {
        QFile file(QString::fromStdString(midi));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file has to exist, so that opening fails for lack of a reader and not because the
        // file is missing.
        file.write("MThd");
    }
    const Case cases[] = {
        {RUNTIME_CLASS(CBrevisto4Doc), 129, "/music/Score 1.enf", false},
        {RUNTIME_CLASS(CBrevisto4Doc), 20753, midi, true},
        {RUNTIME_CLASS(CImageDoc), 130, "/scans/page.tif", false},
    };
    CString reason;
    reason.LoadString(24611);
    // Another test of this process may have registered the program's reader.
    struct NoMidiReader
    {
        MidiFileReaderFactory previous = SetMidiFileReaderFactory({});
        // Restoring in a destructor also covers the ways out of the test through a failed ASSERT,
        // so later tests get the previous factory back.
        ~NoMidiReader() { SetMidiFileReaderFactory(std::move(previous)); }
    } noReader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both records are cleared for each case, so the counts of one below belong to this file
        // alone.
        DocTplBoxes().clear();
        s_destroyed.clear();
        CMultiExtDocTemplate tmpl(c.id, c.doc, RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CImageView));
        EXPECT_EQ(tmpl.OpenDocumentFile(c.path.c_str(), TRUE), nullptr);
        ASSERT_EQ(DocTplBoxes().size(), 1u);
        const std::string& text = DocTplBoxes()[0];
        if (c.unreadable)
            EXPECT_EQ(text, std::string("The file ") + c.path + " could not be opened.\n" + reason.GetString());
        else
            EXPECT_EQ(text, "File was not found");
        EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
        // The frame is created before the file is read, so each failed opening has to destroy
        // exactly one.
        EXPECT_EQ(s_destroyed.size(), 1u);
    }
}

TEST_F(DocTplFromPartTest, OpeningGoesToTheRegisteredReaders)
{
    // A member function of a local class cannot use the automatic variables of the enclosing
    // function, so the log is static. It is cleared at once because it keeps its contents if the
    // test is repeated.
    static std::vector<std::string> s_opened;
    s_opened.clear();
    class FailingReader : public IMidiFileReader
    {
    public:
        bool Read(CMidi&) override
        {
            s_opened.push_back("midi read");
            return false;
        }
        CString GetErrorText() const override { return "bad"; }
        int GetErrorOffset() const override { return 0; }
    };
    const MidiFileReaderFactory previous = SetMidiFileReaderFactory([](const CString& strPath) {
        s_opened.push_back(std::string("midi ") + strPath.GetString());
        return std::make_unique<FailingReader>();
    });
    // Answers a Qt message box straight away, so that the reader's failure cannot leave the test
    // waiting for a click.
    const MessageBoxAnswerHook previousBox = SetMessageBoxAnswerHook([](QMessageBox&) { return 0; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string midi = QDir(dir.path()).filePath("a.mid").toStdString();
    {
        QFile file(QString::fromStdString(midi));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        CBrevisto4Doc score;
        EXPECT_FALSE(score.OnOpenDocument(midi.c_str()));
    }
    SetMessageBoxAnswerHook(previousBox);
    SetMidiFileReaderFactory(previous);
    // The order is part of the check: the factory is called first with the full path, then the
    // reader it made is asked to read, once each.
    EXPECT_EQ(s_opened, (std::vector<std::string>{"midi " + midi, "midi read"}));
    EXPECT_TRUE(DocTplBoxes().empty());
}

TEST_F(DocTplFromPartTest, ANewScoreWithoutTheNewScoreDialogLeavesNothing)
{
    UseFakeFrames(false);
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    // A null path asks the template for a new, untitled document. Here that attempt ends without a
    // document and, unlike a failed opening, without a message box.
    EXPECT_EQ(tmpl.OpenDocumentFile(nullptr, TRUE), nullptr);
    EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(DocTplBoxes().empty());
}

TEST_F(DocTplFromPartTest, ANewMidiDocumentIsAWindowWithOnePartTrackAndBar)
{
    UseFakeFrames(false);
    // Static so that the two hook lambdas can use it without a capture.
    static DWORD s_flags;
    s_flags = kLaunchNewMidi;
    ScoreDocumentAppHooks hooks;
    hooks.getLaunchFlags = [] { return s_flags; };
    hooks.setLaunchFlags = [](DWORD dwFlags) { s_flags = dwFlags; };
    const ScoreDocumentAppHooks previous = SetScoreDocumentAppHooks(hooks);
    CBrevistoMultiDocTemplate tmpl(129, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
                                   RUNTIME_CLASS(CBrevisto4View));
    CDocument* pDoc = tmpl.OpenDocumentFile(nullptr, TRUE);
    // The hooks are put back before the first ASSERT, so a failed check cannot leave them
    // installed for later tests.
    SetScoreDocumentAppHooks(previous);
    ASSERT_NE(pDoc, nullptr);
    auto* pScoreDoc = dynamic_cast<CBrevisto4Doc*>(pDoc);
    ASSERT_NE(pScoreDoc, nullptr);
    EXPECT_TRUE(DocTplBoxes().empty());
    EXPECT_STREQ(pDoc->GetTitle().GetString(), "ENF1");
    EXPECT_EQ(s_updates.size(), 1u);
    // The new document carries its content in the MIDI object, and the score pointer stays null.
    EXPECT_EQ(pScoreDoc->GetScore(), nullptr);
    ASSERT_NE(pScoreDoc->GetMidi(), nullptr);
    ASSERT_EQ(pScoreDoc->GetMidi()->GetPartCount(), 1);
    EXPECT_EQ(pScoreDoc->GetMidi()->GetPart(0)->GetSystemCount(), 1);
    // The document clears the launch bit through setLaunchFlags, so a further new document would
    // not be made as MIDI because of the same request.
    EXPECT_EQ(s_flags & kLaunchNewMidi, 0u) << "the bit is consumed";
    delete pDoc;
}

// ---- Page-image document -----------------------------------------------------

DibImage* DocTplMakePage(int width, int height, int type)
{
    DibImage* pPage = NewDibImage();
    // AllocDibHeader takes the height before the width and returns nonzero on failure. In that
    // case the half-made image is freed here and the caller gets null.
    if (pPage && AllocDibHeader(pPage, height, width, type) != 0) {
        FreeDibImage(pPage);
        return nullptr;
    }
    // The stride is the length of a stored row in bytes, padding included, so this clears the
    // whole buffer. Zero means white in a bilevel page but black in a gray one.
    const int bytes = pPage->stride * height;
    std::memset(pPage->bits, 0, size_t(bytes));
    return pPage;
}

TEST(DocTplImageDocTest, HoldsAtMost128PagesAndRefusesNull)
{
    CImageDoc doc;
    EXPECT_EQ(doc.AddPage(nullptr), 0);
    for (int i = 0; i < CImageDoc::kMaxPages; ++i)
        ASSERT_NE(doc.AddPage(DocTplMakePage(8, 4, DIB_BILEVEL)), 0) << i;
    EXPECT_EQ(doc.GetPageCount(), 128);
    // One page beyond the limit is refused with 0 and the count stays at 128. Ownership passes to
    // the document with an accepted page, so this one remains to be freed by the test.
    DibImage* pExtra = DocTplMakePage(8, 4, DIB_BILEVEL);
    EXPECT_EQ(doc.AddPage(pExtra), 0);
    EXPECT_EQ(doc.GetPageCount(), 128);
    FreeDibImage(pExtra); // refused: still the caller's

    doc.SetCurrentPage(127);
    EXPECT_EQ(doc.GetCurrentPageIndex(), 127);
    // Valid indexes run from 0 to 127. Values just outside either end are ignored, not clamped,
    // and the current page stays where it was.
    doc.SetCurrentPage(128);
    doc.SetCurrentPage(-1);
    EXPECT_EQ(doc.GetCurrentPageIndex(), 127);

    doc.DeleteContents();
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
}

TEST(DocTplImageDocTest, PagePicturesShowThePagesTopRowFirst)
{
    bvtest::ScopedGuiApp app;
    // Bilevel 20 x 3: set bits are black; mark the leftmost pixel of the top row.
    DibImage* pMono = DocTplMakePage(20, 3, DIB_BILEVEL);
    // The highest bit of a byte is its leftmost pixel, so 0x80 blackens x = 0 and leaves x = 1
    // white.
    pMono->topRow[0] = 0x80;
    // Gray 5 x 2: top row level 10, bottom row 200.
    DibImage* pGray = DocTplMakePage(5, 2, DIB_GRAY8);
    std::memset(pGray->topRow, 10, 5);
    // Rows are stored bottom-up: bits points at the bottom row and topRow at the top one. The
    // picture must reverse this, so level 10 is expected at y = 0 and 200 at y = 1.
    std::memset(pGray->bits, 200, 5);
    auto level = [](const CBitmap& bitmap, int x, int y) {
        // The raw pixels lie row by row without gaps, so in the 5 x 2 picture the pixel (4, 1) has
        // index 1 * 5 + 4 = 9.
        return qGray(bitmap.GetRawBits()[size_t(y) * bitmap.GetRawWidth() + x]);
    };
    CBitmap mono;
    ASSERT_TRUE(BitmapFromImage(&mono, pMono));
    ASSERT_EQ(mono.GetRawWidth(), 20);
    EXPECT_EQ(level(mono, 0, 0), 0);
    EXPECT_EQ(level(mono, 1, 0), 255);
    EXPECT_EQ(level(mono, 0, 2), 255);
    CBitmap gray;
    ASSERT_TRUE(BitmapFromImage(&gray, pGray));
    EXPECT_EQ(level(gray, 4, 0), 10);
    EXPECT_EQ(level(gray, 4, 1), 200);
    FreeDibImage(pMono);
    FreeDibImage(pGray);
}

// ---- Sample pages ------------------------------------------------------------

// The build draws them into "Samples" next to the program:
// <build>/Source/Brevisto4/Samples, the test runs from <build>/tests/App.
QString DocTplSamplesFolder()
{
    // On Linux this link leads to the running program. Resolving it makes the folder independent
    // of the directory the test is started from.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    QDir dir = QFileInfo(self.canonicalFilePath()).dir();
    return QDir::cleanPath(dir.filePath(QStringLiteral("../../Source/Brevisto4/Samples")));
}

TEST(DocTplSamplePagesTest, FiveDifferentBilevelScorePages)
{
    const QString folder = DocTplSamplesFolder();
    const char* names[] = {"Chorale.tif", "Fandango.tif", "Harvel.tif", "Guitar.tif", "Vellum.tif"};
    std::vector<QByteArray> hashes;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        // Little- or big-endian TIFF header.
        ASSERT_GE(bytes.size(), 8);
        // The second pattern needs an explicit length because it contains a zero byte in the
        // middle, and as a plain C string it would end after "MM".
        EXPECT_TRUE(bytes.startsWith("II*\0") || bytes.startsWith(QByteArray("MM\0*", 4)));

        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.depth(), 1);
        // A4 at 300 dpi.
        EXPECT_EQ(image.size(), QSize(2480, 3508));
        // 300 dots per inch are 300 / 0.0254 = 11811.02 dots per metre. The tolerance of 2 allows
        // for rounding in the stored resolution.
        EXPECT_NEAR(image.dotsPerMeterX(), 11811, 2);

        // Ink covers a plausible share of a printed page and reaches the
        // lower half (more than a title).
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        qint64 black = 0, blackBelowMiddle = 0;
        for (int y = 0; y < gray.height(); ++y) {
            const uchar* row = gray.constScanLine(y);
            for (int x = 0; x < gray.width(); ++x) {
                if (row[x] < 128) {
                    ++black;
                    if (y > gray.height() / 2)
                        ++blackBelowMiddle;
                }
            }
        }
        // A page has 2480 * 3508 = 8699840 pixels, so the limits below allow from about 87000 to
        // about 1.74 million black ones. An empty page and a mostly black one both fail.
        const double share = double(black) / (double(gray.width()) * gray.height());
        EXPECT_GT(share, 0.01);
        EXPECT_LT(share, 0.2);
        EXPECT_GT(blackBelowMiddle, black / 5);
        // The decoded pixels are hashed, not the file's bytes, so two files with the same picture
        // count as equal even if their compression or tags differ. Rows of 2480 bytes are a
        // multiple of four and carry no padding that could disturb the hash.
        hashes.push_back(QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(gray.constBits()), gray.sizeInBytes()),
            QCryptographicHash::Sha256));
    }
    // Compares each pair once, ten pairs for five pages. The indexes fit names as well, because a
    // page that fails an ASSERT ends the test before this point.
    for (size_t i = 0; i < hashes.size(); ++i)
        for (size_t j = i + 1; j < hashes.size(); ++j)
            EXPECT_NE(hashes[i], hashes[j]) << names[i] << " and " << names[j];
}

} // namespace
