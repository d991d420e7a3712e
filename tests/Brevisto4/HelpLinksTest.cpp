#include "HelpLinks.h"

#include "Brevisto4App.h"
#include "LanguageManager.h"
#include "WinApi/Profile.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>
#include "support/ProfileAppFixture.h"

#include <QMessageBox>

#include <string>
#include <vector>

namespace {

using namespace bv;

class HelpLinksFixture : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        m_previousHook = SetOpenUrlHook([this](const QUrl& url) { m_opened.push_back(url.toString().toStdString()); });
    }
    void TearDown() override
    {
        if (Started())
            SetOpenUrlHook(m_previousHook);
        ProfileAppFixture::TearDown();
    }

    void ChooseLanguage(QLocale::Language language)
    {
        m_app->GetLanguageManager()->SetCurrentLanguage(language);
    }

    std::vector<std::string> m_opened;
    OpenUrlHook m_previousHook;
};

struct HelpLinkRow
{
    const char* name;
    void (CBrevisto4App::*handler)();
    const char* english;
    const char* german;
};

const HelpLinkRow kHelpLinkRows[] = {
    {"648007 contents", &CBrevisto4App::OnHelpContents,
     "https://www.velkari.com/brevisto-online-help/midi/table-of-contents.php",
     "https://www.velkari.de/brevisto-online-hilfe/midi/inhaltsverzeichnis.php"},
    {"648008 search", &CBrevisto4App::OnHelpSearch, "https://www.velkari.com/brevisto-online-help/midi/index.php?sc=1",
     "https://www.velkari.de/brevisto-online-hilfe/midi/index.php?sc=1"},
    {"648009 index", &CBrevisto4App::OnHelpIndex, "https://www.velkari.com/brevisto-online-help/midi/the-index.php",
     "https://www.velkari.de/brevisto-online-hilfe/midi/stichwortverzeichnis.php"},
    {"648010 shortcuts", &CBrevisto4App::OnHelpKeyboardShortcuts,
     "https://www.velkari.com/brevisto-online-help/midi/note_editor/shortcuts.php",
     "https://www.velkari.de/brevisto-online-hilfe/midi/noteneditor/tastaturbefehle.php"},
    {"648011 getting started", &CBrevisto4App::OnHelpGettingStarted,
     "https://www.velkari.com/brevisto-online-help/midi/index.php",
     "https://www.velkari.de/brevisto-online-hilfe/midi/index.php"},
    {"336 updates", &CBrevisto4App::OnCheckForUpdates, "https://www.velkari.com/updates.html",
     "https://www.velkari.de/brevisto/updates.php"},
};

TEST_F(HelpLinksFixture, EveryHelpCommandOpensItsPageForTheLanguage)
{
    if (!Started())
        return;
    for (QLocale::Language language : {QLocale::English, QLocale::German}) {
        ChooseLanguage(language);
        for (const HelpLinkRow& row : kHelpLinkRows) {
            SCOPED_TRACE(std::string(row.name) + (language == QLocale::English ? " English" : " German"));
            m_opened.clear();
            (m_app.get()->*row.handler)();
            ASSERT_EQ(m_opened.size(), 1u);
            EXPECT_EQ(m_opened[0], language == QLocale::English ? row.english : row.german);
        }
    }
}

TEST_F(HelpLinksFixture, NoOrOtherLanguageOpensNothing)
{
    if (!Started())
        return;
    ASSERT_EQ(m_app->GetLanguageManager()->GetCurrentLanguage(), QLocale::Language(0));
    for (const HelpLinkRow& row : kHelpLinkRows)
        (m_app.get()->*row.handler)();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(GetHelpIndexUrl().IsEmpty());
    EXPECT_TRUE(GetHelpUrlFor(kCmdHelpIndex, QLocale::French).IsEmpty());
}

TEST_F(HelpLinksFixture, AddressBuildersFollowTheStoredLanguage)
{
    if (!Started())
        return;
    ChooseLanguage(QLocale::German);
    EXPECT_STREQ(GetHelpIndexUrl().GetString(),
                 "https://www.velkari.de/brevisto-online-hilfe/midi/stichwortverzeichnis.php");
    EXPECT_STREQ(GetUpdatesUrl().GetString(), "https://www.velkari.de/brevisto/updates.php");
    ChooseLanguage(QLocale::English);
    // Search and getting started differ only in the query.
    EXPECT_EQ(std::string(GetHelpSearchUrl().GetString()), std::string(GetHelpStartUrl().GetString()) + "?sc=1");
}

TEST_F(HelpLinksFixture, SiteHostsAreConfigurableWithWebAddressesOnly)
{
    if (!Started())
        return;
    m_app->WriteProfileString("Web Sites", "German", "https://hilfe.example.test/");
    EXPECT_STREQ(GetHelpUrlFor(kCmdHelpContents, QLocale::German).GetString(),
                 "https://hilfe.example.test/brevisto-online-hilfe/midi/inhaltsverzeichnis.php");
    // Anything that is not an http(s) address falls back to the default.
    for (const char* bad : {"file:///etc", "javascript:alert(1)", "not a url", "https://"}) {
        SCOPED_TRACE(bad);
        m_app->WriteProfileString("Web Sites", "English", bad);
        EXPECT_STREQ(GetHelpSiteAddress(QLocale::English).GetString(), kDefaultEnglishHelpSite);
    }
}

TEST_F(HelpLinksFixture, PagesByResourceStringOpenOnlyWebAddresses)
{
    if (!Started())
        return;
    m_app->OnOnlineManual(); // 1178 holds a web address
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], "https://www.velkari.com/brevisto/help/");

    m_opened.clear();
    m_app->OnWebSite();  // 63027 is a caption, not an address
    m_app->OnHomePage(); // 64216 likewise
    CBrevisto4App::OpenWebPageById(m_app.get(), 0x7FFFFF0); // no such string
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(HelpLinksFixture, EmptyAddressOpensNothing)
{
    if (!Started())
        return;
    OpenWebAddress(CString());
    EXPECT_TRUE(m_opened.empty());
    OpenWebAddress(CString("https://www.velkari.com/x y"));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], "https://www.velkari.com/x y");
}

TEST_F(HelpLinksFixture, DownloadManualEndsWithTheNotImplementedWarning)
{
    if (!Started())
        return;
    std::vector<std::string> texts;
    const MessageBoxAnswerHook previous = SetMessageBoxAnswerHook([&texts](QMessageBox& box) {
        texts.push_back(box.text().toStdString());
        return int(QMessageBox::Ok);
    });
    m_app->OnDownloadManual();
    SetMessageBoxAnswerHook(previous);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Not implemented yet. ");
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
