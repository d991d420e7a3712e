// The message boxes of failed loads and saves, with the program's own string
// table: every failure names the file in a text that is never empty, in
// English and in German.
#include "support/SourceTree.h"
#include "ResourceStrings.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "Document/Document.h"
#include "IO/Archive.h"
#include "WinApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace {

std::vector<std::string>& failBoxes()
{
    static std::vector<std::string> s_boxes;
    return s_boxes;
}

int failRecordBox(QWidget*, LPCSTR text, LPCSTR, UINT)
{
    failBoxes().push_back(text ? text : "");
    return 1;
}

// A document whose file starts with a four-byte mark.
class FailTextDoc : public CDocument
{
public:
    void Serialize(CArchive& ar) override
    {
        if (!ar.IsLoading())
            return;
        DWORD mark = 0;
        ar >> mark;
        if (mark != 0x31544E45)
            AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
    }
};

// A file error whose own cause text is not available, so that the document
// chooses the text by the cause.
class UntoldFileException : public CFileException
{
public:
    explicit UntoldFileException(int cause) : CFileException(cause) {}
    BOOL GetErrorMessage(LPSTR, UINT, UINT*) override { return FALSE; }
};

constexpr UINT kFailureTextIds[] = {61728, 61729, 61730, 61731, 61732};

std::string loadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text.GetString();
}

class DocumentFailureTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<CWinApp>("Brevisto Failure Texts Test", m_argc, m_argv);
        res::RegisterResourceStringTable();
        m_previousDisplay = CWinApp::SetMessageBoxDisplay(failRecordBox);
        failBoxes().clear();
        m_doc = std::make_unique<FailTextDoc>();
        m_doc->m_bAutoDelete = FALSE;
    }

    void TearDown() override
    {
        if (!m_app)
            return;
        m_doc.reset();
        CWinApp::SetMessageBoxDisplay(m_previousDisplay);
        SetResourceStringProvider(nullptr);
        m_app.reset();
    }

    std::string filePath(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path.toStdString();
    }

    QTemporaryDir m_dir;
    int m_argc = 1;
    char m_name[16] = "bv-failtexts";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<CWinApp> m_app;
    CWinApp::MessageBoxDisplay m_previousDisplay = nullptr;
    std::unique_ptr<FailTextDoc> m_doc;
};

TEST_F(DocumentFailureTextsTest, DamagedFileShowsOneBoxNamingTheFile)
{
    const struct
    {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"Truncated.enf", QByteArray("EN", 2)},        // ends inside the mark
        {"Damaged.enf", QByteArray("XXXXYYYY", 8)},    // a wrong mark
    };
    for (const auto& c : cases) {
        failBoxes().clear();
        EXPECT_FALSE(m_doc->OnOpenDocument(filePath(c.file, c.bytes).c_str())) << c.file;
        ASSERT_EQ(failBoxes().size(), 1u) << c.file;
        const std::string title = std::string(c.file).substr(0, std::string(c.file).find('.'));
        EXPECT_NE(failBoxes()[0].find(title), std::string::npos) << failBoxes()[0];
        EXPECT_EQ(failBoxes()[0].find("%1"), std::string::npos) << failBoxes()[0];
    }
    // Opening a good file still shows nothing.
    failBoxes().clear();
    EXPECT_TRUE(m_doc->OnOpenDocument(filePath("Good.enf", QByteArray("ENT1", 4)).c_str()));
    EXPECT_TRUE(failBoxes().empty());
}

TEST_F(DocumentFailureTextsTest, EachCauseGetsItsOwnTextWithTheFileTitle)
{
    CArchiveException badIndex(CArchiveException::badIndex, nullptr);
    UntoldFileException notFound(CFileException::fileNotFound);
    UntoldFileException badPath(CFileException::badPath);
    UntoldFileException denied(CFileException::accessDenied);
    UntoldFileException full(CFileException::diskFull);
    const struct
    {
        CException* e;
        BOOL bSaving;
        UINT id;
    } cases[] = {
        {&badIndex, FALSE, 61728}, {&notFound, FALSE, 61729}, {&badPath, TRUE, 61729},
        {&full, TRUE, 61730},      {&denied, FALSE, 61731},   {&denied, TRUE, 61732},
    };
    for (const auto& c : cases) {
        failBoxes().clear();
        m_doc->ReportSaveLoadException("/scores/Song.enf", c.e, c.bSaving, 61697);
        ASSERT_EQ(failBoxes().size(), 1u) << c.id;
        CString expected;
        AfxFormatString1(expected, c.id, "Song");
        EXPECT_FALSE(expected.IsEmpty()) << c.id;
        EXPECT_EQ(failBoxes()[0], expected.GetString()) << c.id;
        EXPECT_NE(failBoxes()[0].find("Song"), std::string::npos) << c.id;
    }
}

TEST_F(DocumentFailureTextsTest, FailureTextsExistInEnglishAndGerman)
{
    std::vector<std::string> english;
    for (UINT id : kFailureTextIds) {
        english.push_back(loadText(id));
        EXPECT_FALSE(english.back().empty()) << id;
        EXPECT_NE(english.back().find("%1"), std::string::npos) << id;
    }

    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    for (std::size_t i = 0; i < std::size(kFailureTextIds); ++i) {
        const std::string german = loadText(kFailureTextIds[i]);
        EXPECT_FALSE(german.empty()) << kFailureTextIds[i];
        EXPECT_NE(german, english[i]) << kFailureTextIds[i] << " has no German translation";
        EXPECT_NE(german.find("%1"), std::string::npos) << kFailureTextIds[i];
    }
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
