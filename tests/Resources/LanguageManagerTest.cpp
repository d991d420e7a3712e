#include "LanguageManager.h"
#include "ResourceStrings.h"

#include "WinApi/Profile.h"
#include "WinApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

namespace {

struct LangLogRecord
{
    QtMsgType type;
    std::string file;
    std::string text;
};

std::vector<LangLogRecord>& LangLog()
{
    static std::vector<LangLogRecord> records;
    return records;
}

void LangRecordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LangLog().push_back({type, context.file ? context.file : "", text.toStdString()});
}

// An application object whose profile lives in a temporary folder.
class LanguageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(bv::ProfileStoreFormat(), QSettings::UserScope, m_config.path());
        QCoreApplication::setOrganizationName("Velkari");
        m_app = std::make_unique<bv::CWinApp>("Brevisto Language Test", m_argc, m_argv);
    }

    void TearDown() override { m_app.reset(); }

    std::string Stored() { return static_cast<const char*>(m_app->GetProfileString("Language", "Language", "<none>")); }

    QTemporaryDir m_config;
    int m_argc = 1;
    char m_name[16] = "bv-langtest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<bv::CWinApp> m_app;
};

} // namespace

TEST(LanguageManagerNames, NamesAndCodesOfTheTwoLanguages)
{
    using LM = bv::LanguageManager;
    ASSERT_EQ(LM::GetSupportedLanguages(), (std::vector<QLocale::Language>{QLocale::English, QLocale::German}));
    EXPECT_EQ(int(QLocale::English), 75);
    EXPECT_EQ(int(QLocale::German), 94);
    EXPECT_STREQ(LM::GetLanguageName(QLocale::English), "English");
    EXPECT_STREQ(LM::GetLanguageName(QLocale::German), "Deutsch");
    EXPECT_STREQ(LM::GetLanguageCode(QLocale::English), "eng");
    EXPECT_STREQ(LM::GetLanguageCode(QLocale::German), "ger");
    for (QLocale::Language other : {QLocale::AnyLanguage, QLocale::French}) {
        EXPECT_STREQ(LM::GetLanguageName(other), "");
        EXPECT_STREQ(LM::GetLanguageCode(other), "");
    }
}

TEST_F(LanguageManagerTest, StoredNameDecidesTheLanguageExactly)
{
    bv::LanguageManager manager;
    EXPECT_EQ(manager.GetCurrentLanguage(), QLocale::AnyLanguage);  // fresh profile

    struct Case { const char* stored; QLocale::Language expected; };
    const Case cases[] = {
        {"English", QLocale::English}, {"Deutsch", QLocale::German}, {"english", QLocale::AnyLanguage},
        {"German", QLocale::AnyLanguage}, {"Deutsch ", QLocale::AnyLanguage}, {"", QLocale::AnyLanguage},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_app->WriteProfileString("Language", "Language", c.stored));
        EXPECT_EQ(manager.GetCurrentLanguage(), c.expected) << c.stored;
    }
}

TEST_F(LanguageManagerTest, SettersStoreTheDisplayNameOrClearIt)
{
    bv::LanguageManager manager;
    manager.SetCurrentLanguageByName("Deutsch");
    EXPECT_EQ(Stored(), "Deutsch");
    EXPECT_EQ(manager.GetCurrentLanguage(), QLocale::German);

    manager.SetCurrentLanguage(QLocale::English);
    EXPECT_EQ(Stored(), "English");

    manager.SetCurrentLanguageByName("Klingon");
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(manager.GetCurrentLanguage(), QLocale::AnyLanguage);

    manager.SetCurrentLanguage(QLocale::German);
    manager.SetCurrentLanguage(QLocale::AnyLanguage);
    EXPECT_EQ(Stored(), "");
}

TEST_F(LanguageManagerTest, TranslatorsAreMadeOncePerKind)
{
    bv::LanguageManager manager;
    QTranslator* program = manager.GetTranslator(bv::LanguageManager::ProgramTranslator);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(manager.GetTranslator(0), program);
    EXPECT_NE(manager.GetTranslator(1), program);
}

// The test binary's folder has no translations: one warning, nothing
// installed, Qt's file not tried.
TEST_F(LanguageManagerTest, MissingProgramTranslationWarnsOnceAndInstallsNothing)
{
    bv::res::RegisterResourceStringTable();
    bv::LanguageManager manager;
    manager.SetCurrentLanguage(QLocale::German);
    LangLog().clear();
    QtMessageHandler previous = qInstallMessageHandler(LangRecordMessage);
    manager.LoadTranslations();
    qInstallMessageHandler(previous);

    ASSERT_EQ(LangLog().size(), 1u);
    EXPECT_EQ(LangLog()[0].type, QtWarningMsg);
    EXPECT_EQ(LangLog()[0].text, "Translation file not loaded");
    EXPECT_EQ(LangLog()[0].file, "Source/LanguageManager");
    EXPECT_TRUE(manager.GetTranslator(0)->isEmpty());
    EXPECT_TRUE(manager.GetTranslator(1)->isEmpty());
    bv::CString undo;
    undo.LoadString(57643);
    EXPECT_STREQ(undo, "Undo the last action\nUndo");
}
