// Web pages of the online help and the update page, in the English or the
// German version by interface language, and the one place that hands an
// address to the system's web browser.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Dialog.h"

#include <QLocale>
#include <QUrl>

#include <functional>

namespace bv {

// Command ids of the help pages.
inline constexpr UINT kCmdHelpContents = 648007;
inline constexpr UINT kCmdHelpSearch = 648008;
inline constexpr UINT kCmdHelpIndex = 648009;
inline constexpr UINT kCmdHelpShortcuts = 648010;
inline constexpr UINT kCmdHelpGettingStarted = 648011;
inline constexpr UINT kCmdCheckForUpdates = 336;
inline constexpr UINT kCmdWebSite = 356;
inline constexpr UINT kCmdDownloadManual = 334;
inline constexpr UINT kCmdHomePage = 397;
inline constexpr UINT kCmdOnlineManual = 331;

// Site hosts. Defaults of our own; the profile may override them in section
// "Web Sites", entries "English" and "German" (http or https addresses only,
// without a trailing '/').
inline constexpr const char* kDefaultEnglishHelpSite = "https://www.velkari.com";
inline constexpr const char* kDefaultGermanHelpSite = "https://www.velkari.de";
// The site address for a language (English 75, German 94); empty otherwise.
CString GetHelpSiteAddress(QLocale::Language language);

// Full addresses for the current interface language; empty when it is
// neither English nor German (also when no language is stored).
CString GetHelpContentsUrl();
CString GetHelpSearchUrl();
CString GetHelpIndexUrl();
CString GetHelpShortcutsUrl();
CString GetHelpStartUrl();
CString GetUpdatesUrl();

// The same for a given language.
CString GetHelpUrlFor(UINT nCommandId, QLocale::Language language);

// Opens an address in the web browser (tolerant parsing); an empty address
// opens nothing. Goes through the open-address hook.
void OpenWebAddress(const CString& strAddress);

// Receives every address the program opens, in place of the browser. An
// empty hook restores QDesktopServices::openUrl. Returns the hook it
// replaces.
using OpenUrlHook = std::function<void(const QUrl& url)>;
OpenUrlHook SetOpenUrlHook(OpenUrlHook hook);

// The manual dialog (dialog id 362). It registers no form, so running it
// shows the framework's "not implemented" box and ends with 2.
class CDownloadManualDlg : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 362;
    explicit CDownloadManualDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}

    // The manual's folder.
    CString m_strManualFolder;
};

} // namespace bv
