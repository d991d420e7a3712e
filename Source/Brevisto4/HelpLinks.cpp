#include "HelpLinks.h"

#include "Brevisto4App.h"
#include "LanguageManager.h"
#include "WinApp.h"

#include <QDesktopServices>
#include <QString>

#include <mutex>
#include <utility>

namespace bv {

namespace helplinks_detail {

struct HelpPage
{
    UINT nCommandId;
    const char* englishPath;
    const char* germanPath;
};

const HelpPage kHelpPages[] = {
    {kCmdHelpContents, "/brevisto-online-help/midi/table-of-contents.php",
     "/brevisto-online-hilfe/midi/inhaltsverzeichnis.php"},
    {kCmdHelpSearch, "/brevisto-online-help/midi/index.php?sc=1", "/brevisto-online-hilfe/midi/index.php?sc=1"},
    {kCmdHelpIndex, "/brevisto-online-help/midi/the-index.php", "/brevisto-online-hilfe/midi/stichwortverzeichnis.php"},
    {kCmdHelpShortcuts, "/brevisto-online-help/midi/note_editor/shortcuts.php",
     "/brevisto-online-hilfe/midi/noteneditor/tastaturbefehle.php"},
    {kCmdHelpGettingStarted, "/brevisto-online-help/midi/index.php", "/brevisto-online-hilfe/midi/index.php"},
    {kCmdCheckForUpdates, "/updates.html", "/brevisto/updates.php"},
};

std::mutex g_hookMutex;
OpenUrlHook& openUrlHook()
{
    static OpenUrlHook s_hook;
    return s_hook;
}

// A web address: http or https with a host.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// The configured site of a language, else the default.
CString siteFromProfile(const char* entry, const char* fallback)
{
    CString strSite;
    if (CWinApp* pApp = AfxGetApp())
        strSite = pApp->GetProfileString("Web Sites", entry, fallback);
    QString site = strSite.ToQString().trimmed();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // A stored value that is not a web address is not used.
    if (site.isEmpty() || !isWebAddress(QUrl(site, QUrl::StrictMode)))
        return CString(fallback);
    return CString(site);
}

QLocale::Language currentLanguage()
{
    if (CBrevisto4App* pApp = GetBrevistoApp())
        return pApp->GetLanguageManager()->GetCurrentLanguage();
    LanguageManager manager;
    return manager.GetCurrentLanguage();
}

} // namespace helplinks_detail

CString GetHelpSiteAddress(QLocale::Language language)
{
    if (language == QLocale::English)
        return helplinks_detail::siteFromProfile("English", kDefaultEnglishHelpSite);
    if (language == QLocale::German)
        return helplinks_detail::siteFromProfile("German", kDefaultGermanHelpSite);
    return CString();
}

CString GetHelpUrlFor(UINT nCommandId, QLocale::Language language)
{
    if (language != QLocale::English && language != QLocale::German)
        return CString();
    for (const helplinks_detail::HelpPage& page : helplinks_detail::kHelpPages) {
        if (page.nCommandId != nCommandId)
            continue;
        CString strAddress = GetHelpSiteAddress(language);
        strAddress += language == QLocale::English ? page.englishPath : page.germanPath;
        return strAddress;
    }
    return CString();
}

CString GetHelpContentsUrl()
{
    return GetHelpUrlFor(kCmdHelpContents, helplinks_detail::currentLanguage());
}

CString GetHelpSearchUrl()
{
    return GetHelpUrlFor(kCmdHelpSearch, helplinks_detail::currentLanguage());
}

CString GetHelpIndexUrl()
{
    return GetHelpUrlFor(kCmdHelpIndex, helplinks_detail::currentLanguage());
}

CString GetHelpShortcutsUrl()
{
    return GetHelpUrlFor(kCmdHelpShortcuts, helplinks_detail::currentLanguage());
}

CString GetHelpStartUrl()
{
    return GetHelpUrlFor(kCmdHelpGettingStarted, helplinks_detail::currentLanguage());
}

CString GetUpdatesUrl()
{
    return GetHelpUrlFor(kCmdCheckForUpdates, helplinks_detail::currentLanguage());
}

void OpenWebAddress(const CString& strAddress)
{
    const QUrl url(strAddress.ToQString(), QUrl::TolerantMode);
    // An empty address opens nothing.
    if (url.isEmpty())
        return;
    OpenUrlHook hook;
    {
        std::lock_guard<std::mutex> lock(helplinks_detail::g_hookMutex);
        hook = helplinks_detail::openUrlHook();
    }
    if (hook)
        hook(url);
    else
        QDesktopServices::openUrl(url);
}

OpenUrlHook SetOpenUrlHook(OpenUrlHook hook)
{
    std::lock_guard<std::mutex> lock(helplinks_detail::g_hookMutex);
    return std::exchange(helplinks_detail::openUrlHook(), std::move(hook));
}

// ---------------------------------------------------------------------------
// Web page commands of the application

void CBrevisto4App::OnHelpContents()
{
    OpenWebAddress(GetHelpContentsUrl());
}

void CBrevisto4App::OnHelpSearch()
{
    OpenWebAddress(GetHelpSearchUrl());
}

void CBrevisto4App::OnHelpIndex()
{
    OpenWebAddress(GetHelpIndexUrl());
}

void CBrevisto4App::OnHelpKeyboardShortcuts()
{
    OpenWebAddress(GetHelpShortcutsUrl());
}

void CBrevisto4App::OnHelpGettingStarted()
{
    OpenWebAddress(GetHelpStartUrl());
}

void CBrevisto4App::OnCheckForUpdates()
{
    OpenWebAddress(GetUpdatesUrl());
}

void CBrevisto4App::OpenWebPageById(CBrevisto4App* /*pApp*/, UINT nStringId)
{
    CString strAddress;
    if (!strAddress.LoadString(nStringId) || strAddress.IsEmpty())
        return;
    // Only web addresses go to the browser; any other text in the string
    // table would be taken as a local file.
    if (!helplinks_detail::isWebAddress(QUrl(strAddress.ToQString(), QUrl::TolerantMode)))
        return;
    OpenWebAddress(strAddress);
}

void CBrevisto4App::OnWebSite()
{
    OpenWebPageById(this, 63027);
}

void CBrevisto4App::OnHomePage()
{
    OpenWebPageById(this, 64216);
}

void CBrevisto4App::OnOnlineManual()
{
    OpenWebPageById(this, 1178);
}

BEGIN_MESSAGE_MAP(CDownloadManualDlg, CDialog)
END_MESSAGE_MAP()

void CBrevisto4App::OnDownloadManual()
{
    CDownloadManualDlg dlg(nullptr);
    dlg.DoModal();
}

} // namespace bv
