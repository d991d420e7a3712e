/*
 * Ties the Qt application object to an MFC-style application: it owns the document manager and the
 * recent-file list, reads and writes profile settings, and routes message boxes, commands and
 * file-open events. Constructing the application publishes it in the module state and registers
 * the handlers through which free functions reach it. LoadStdProfileSettings fills the recent-file
 * list from the profile and ExitInstance writes it back, both by way of the application's own
 * profile methods. Work that should not run inside an event or command handler, such as closing
 * the main window or opening a file the system hands over, is posted as a task.
 */
#include "WinApp.h"

#include "AfxExceptions.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Menu.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/Profile.h"
#include "Wnd.h"
#include "WndServices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileOpenEvent>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <cstring>
#include <utility>

namespace bv {

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace winapp_detail {

// The range from first to last spans 16 command ids, so list entries past index 15 have no command
// of their own.
constexpr UINT kFirstRecentFile = 57616;
constexpr UINT kLastRecentFile = 57631;
constexpr UINT kAppExit = 57665;

// The menu side of the list, from the menu layer.
CRecentFileList::MenuUpdater g_menuUpdater = &UpdateRecentFileMenu;
// Null until SetMessageBoxDisplay installs a function; showMessageBox then answers without showing
// anything.
CWinApp::MessageBoxDisplay g_messageBoxDisplay = nullptr;

// The CWinApp constructor registers this handler and the destructor does not remove it, so it has
// to work when there is no application object too.
int messageBoxHandler(LPCSTR text, UINT type, UINT helpId)
{
    if (CWinApp* pApp = AfxGetApp())
        return pApp->DoMessageBox(text, type, helpId);
    return CWinApp::DoMessageBoxWithoutApp(text, type, helpId);
}

CWinThread* threadProvider()
{
    return AfxGetApp();
}

// Adds the exclamation icon to boxes of types 0, 1, 3 and 4 without one.
UINT typeWithIcon(UINT nType)
{
    // The low four bits select the buttons and the next four the icon. Yes/No (4) becomes 0x34,
    // while 0x24 already has an icon and stays as it is, as does Retry/Cancel (5).
    const UINT buttons = nType & 0xF;
    if ((nType & 0xF0) == 0 && (buttons == 0 || buttons == 1 || buttons == 3 || buttons == 4))
        nType |= 0x30;
    return nType;
}

int showMessageBox(QWidget* pParent, LPCSTR text, LPCSTR caption, UINT nType)
{
    if (g_messageBoxDisplay)
        return g_messageBoxDisplay(pParent, text, caption, nType);
    // Nothing can be shown: a box that can be cancelled is cancelled.
    switch (nType & 0xF) {
    // Types 1, 3 and 5 are the ones with a Cancel button, and 2 is IDCANCEL. Other types get 0,
    // which matches no button id, so callers must not read it as consent.
    case 1:
    case 3:
    case 5:
        return 2;
    default:
        return 0;
    }
}

// Null when the window services are not registered or there is no main window; callers then go on
// without a parent or a window to close.
QWidget* mainWindowWidget()
{
    AfxWindowServices* pServices = AfxGetWindowServices();
    CWnd* pMainWnd = AfxGetMainWnd();
    return (pServices && pMainWnd) ? pServices->WidgetOfWindow(pMainWnd) : nullptr;
}

} // namespace winapp_detail

// ---------------------------------------------------------------------------
// CRecentFileList

CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nSize(nSize > 0 ? nSize : 0), m_arrNames(new CString[nSize > 0 ? nSize : 1]),
      m_strSectionName(lpszSection ? lpszSection : ""), m_strEntryFormat(lpszEntryFormat ? lpszEntryFormat : ""),
      m_nStart(nStart), m_nMaxDisplayLength(nMaxDispLen)
{
}

CRecentFileList::~CRecentFileList()
{
    delete[] m_arrNames;
}

// Replaces the updater for all lists, since it is held in one shared variable. A null updater
// turns UpdateMenu into a no-op.
void CRecentFileList::SetMenuUpdater(MenuUpdater updater)
{
    winapp_detail::g_menuUpdater = updater;
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        return;
    // Later entries move up so no gap is left: removing index 1 from A, B, C, D gives A, C, D and
    // an empty last slot.
    for (int i = nIndex; i < m_nSize - 1; ++i)
        m_arrNames[i] = m_arrNames[i + 1];
    m_arrNames[m_nSize - 1] = "";
}

// Moves a path to the front of the list, making it the newest entry. A null, overlong or
// unresolvable path throws a badPath file exception before the list is touched, even if the list
// has size 0.
void CRecentFileList::Add(LPCSTR lpszPathName)
{
    char szFullPath[MAX_PATH] = {};
    if (!lpszPathName || std::strlen(lpszPathName) >= static_cast<size_t>(MAX_PATH)
        || !AfxFullPath(szFullPath, lpszPathName))
        AfxThrowFileException(CFileException::badPath, -1, nullptr);
    // The constructor allocates one slot even for size 0, but no index is valid then, so nothing
    // may be stored.
    if (m_nSize == 0)
        return;

    // The existing entry among the first size - 1, else the last drops off.
    int iMRU = m_nSize - 1;
    // The last slot needs no test, because a match there and no match at all both end in
    // overwriting it. With A, B, C, D, adding C gives C, A, B, D, and adding E gives E, A, B, C.
    for (int i = 0; i < m_nSize - 1; ++i) {
        // Paths that differ only in case count as one entry, and the newly given spelling replaces
        // the old one.
        if (m_arrNames[i].CompareNoCase(szFullPath) == 0) {
            iMRU = i;
            break;
        }
    }
    // Shifts from the back towards the front, so each name is copied before its slot is
    // overwritten.
    for (; iMRU > 0; --iMRU)
        m_arrNames[iMRU] = m_arrNames[iMRU - 1];
    m_arrNames[0] = szFullPath;
}

// Answers FALSE and leaves strName unchanged for an index out of range or an empty slot.
BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const
{
    if (nIndex < 0 || nIndex >= m_nSize || m_arrNames[nIndex].IsEmpty())
        return FALSE;
    strName = m_arrNames[nIndex];
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (winapp_detail::g_menuUpdater)
        winapp_detail::g_menuUpdater(this, pCmdUI);
}

// Builds the profile key for a one-based number: "File%d" with 3 gives "File3". A format without
// "%d" gets the number appended.
CString CRecentFileList::EntryName(int nNumber) const
{
    // The format's "%d" takes the number; no other directive is honoured.
    CString number;
    number.Format("%d", nNumber);
    CString entry = m_strEntryFormat;
    const int nAt = entry.Find("%d");
    if (nAt >= 0)
        entry = entry.Left(nAt) + number + entry.Mid(nAt + 2);
    else
        entry += number;
    return entry;
}

void CRecentFileList::ReadList()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    // Keys count from 1 and slots from 0, so slot 0 is loaded from "File1". A missing key yields
    // an empty string, which also clears what the slot held before.
    for (int i = 1; i <= m_nSize; ++i)
        m_arrNames[i - 1] = pApp->GetProfileString(m_strSectionName, EntryName(i), "");
}

void CRecentFileList::WriteList()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    // A null entry and null value remove the whole section, so keys of entries that have since
    // left the list do not survive the rewrite below.
    pApp->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 1; i <= m_nSize; ++i) {
        if (!m_arrNames[i - 1].IsEmpty())
            pApp->WriteProfileString(m_strSectionName, EntryName(i), m_arrNames[i - 1]);
    }
}

// ---------------------------------------------------------------------------
// CWinApp

CWinApp::CWinApp(LPCSTR lpszAppName, int& argc, char** argv)
    : QApplication(argc, argv), CWinThread(), m_strAppName(lpszAppName ? lpszAppName : "")
{
    AfxGetModuleState()->m_pCurrentWinApp = this;
    AfxRegisterWindowLayer();
    AfxSetMessageBoxHandler(winapp_detail::messageBoxHandler);
    AfxSetThreadProvider(winapp_detail::threadProvider);
    // The organization name is copied once, here. It must be set on QCoreApplication before this
    // object is constructed, or HasProfileNames fails and the profile reads return their defaults.
    m_strOrgName = QCoreApplication::organizationName().toUtf8().constData();
}

CWinApp::~CWinApp()
{
    delete m_pDocManager;
    m_pDocManager = nullptr;
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;

    // Static objects still present here were not taken over by the application; InitApplication
    // nulls the manager pointer when it adopts one, which prevents a double delete.
    if (CDocManager::pStaticList) {
        delete CDocManager::pStaticList;
        CDocManager::pStaticList = nullptr;
    }
    if (CDocManager::pStaticDocManager) {
        delete CDocManager::pStaticDocManager;
        CDocManager::pStaticDocManager = nullptr;
    }

    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // Clears the module state only if it still points here, so another application object
    // registered later stays current.
    if (pState->m_pCurrentWinApp == this)
        pState->m_pCurrentWinApp = nullptr;
}

// Returns the display function it replaces, so a caller can put it back afterwards.
CWinApp::MessageBoxDisplay CWinApp::SetMessageBoxDisplay(MessageBoxDisplay display)
{
    return std::exchange(winapp_detail::g_messageBoxDisplay, display);
}

// Both names are needed to identify the preferences store. Without them the profile getters fall
// back to the default or FALSE.
BOOL CWinApp::HasProfileNames() const
{
    return !m_strOrgName.IsEmpty() && !m_strAppName.IsEmpty();
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::InitApplication()
{
    // Ownership of the static manager moves to this object. If a manager already exists, for
    // instance from an earlier AddDocTemplate, that one is kept and the static one deleted.
    if (CDocManager::pStaticDocManager) {
        if (!m_pDocManager)
            m_pDocManager = CDocManager::pStaticDocManager;
        else
            delete CDocManager::pStaticDocManager;
        CDocManager::pStaticDocManager = nullptr;
    }
    if (m_pDocManager)
        m_pDocManager->AddDocTemplate(nullptr);
    else
        CDocManager::bStaticInit = FALSE;
    return TRUE;
}

// Without a document manager there is nothing to save, which counts as success.
BOOL CWinApp::SaveAllModified()
{
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    // The active window is preferred as parent, so the box belongs to the window in use, such as
    // an open dialog; the main window is the fallback.
    QWidget* pParent = QApplication::activeWindow();
    if (!pParent)
        pParent = winapp_detail::mainWindowWidget();
    return winapp_detail::showMessageBox(pParent, lpszPrompt, m_strAppName, winapp_detail::typeWithIcon(nType));
}

// The caption is the module's file name, since no application object is there to supply its name.
int CWinApp::DoMessageBoxWithoutApp(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    char szCaption[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szCaption, MAX_PATH - 1);
    szCaption[MAX_PATH - 1] = '\0';
    // The core application may be absent or lack a GUI, so the active window is asked for only
    // when a QApplication really exists.
    QWidget* pParent = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow()
                                                                                   : nullptr;
    if (!pParent)
        pParent = winapp_detail::mainWindowWidget();
    return winapp_detail::showMessageBox(pParent, lpszPrompt, szCaption, winapp_detail::typeWithIcon(nType));
}

void CWinApp::DoWaitCursor(int nCode)
{
}

BOOL CWinApp::OnDDECommand(LPSTR lpszCommand)
{
    return m_pDocManager ? m_pDocManager->OnDDECommand(lpszCommand) : FALSE;
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog dlg(TRUE, 0x14000C);
}

void CWinApp::OnAppExit()
{
    // Posted so that the command handler returns before the window closes. The main window is
    // looked up when the task runs, not when the command arrives.
    PostTask([]() {
        if (QWidget* pMain = winapp_detail::mainWindowWidget())
            pMain->close();
        else
            QCoreApplication::quit(); // no main window to close
    });
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

// Maps a command id to a list index, for example 57618 to index 2, and opens that file. It answers
// TRUE even when nothing was opened: the command counts as handled.
BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    // Ids beyond the list's size name no entry.
    if (!m_pRecentFileList || nID < winapp_detail::kFirstRecentFile)
        return TRUE;
    // The lower bound was tested first because this unsigned subtraction would wrap for a smaller
    // id.
    const int nIndex = static_cast<int>(nID - winapp_detail::kFirstRecentFile);
    if (nIndex >= m_pRecentFileList->GetSize())
        return TRUE;
    // A local string keeps the path usable even if the list's slots are rewritten while the
    // document opens.
    const CString path = (*m_pRecentFileList)[nIndex];
    // A file that fails to open is dropped from the list, so the menu stops offering it.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(nIndex);
    return TRUE;
}

BOOL CWinApp::CloseFontDialog()
{
    return CloseCurrentCommonDialog();
}

void CWinApp::InstallFileOpenFilter()
{
    auto* pFilter = new LambdaEventFilter(this);
    pFilter->SetHandler(QEvent::FileOpen, [this](QObject*, QEvent* event) {
        // The path is copied into a byte array that the task captures by value, because the event
        // no longer exists when the task runs.
        const QByteArray path = static_cast<QFileOpenEvent*>(event)->file().toUtf8();
        PostTask([this, path]() { OpenDocumentFile(path.constData()); });
        event->accept();
        // Returning true ends delivery, so the event goes no further than this filter.
        return true;
    });
    installEventFilter(pFilter);
}

bool CWinApp::event(QEvent* e)
{
    // A task that no application-wide filter took still runs.
    if (e && static_cast<int>(e->type()) == BVQtTaskEventType) {
        // The type number alone does not prove the class, hence the cast; an event that fails it
        // goes on to QApplication. The task's result is discarded.
        if (auto* task = dynamic_cast<BVQtTaskEvent*>(e)) {
            RunGuarded([task] { std::any result = task->Run(); }, "posted task");
            return true;
        }
    }
    return QApplication::event(e);
}

BOOL CWinApp::InitInstance()
{
    InstallFileOpenFilter();
    return BaseInitInstance();
}

int CWinApp::Run()
{
    // With no main window there is nothing to run a message loop for, so the call ends at once
    // with 0.
    if (!m_pMainWnd && !AfxGetMainWnd())
        return 0;
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    // Idle work comes in two rounds. Count 0 runs the base work and each template's OnIdle and
    // returns TRUE to ask for another round; count 1 runs the base work again and returns FALSE.
    // Higher counts do nothing.
    if (lCount <= 0) {
        CWinThread::OnIdle(lCount);
        if (m_pDocManager) {
            POSITION pos = m_pDocManager->GetFirstDocTemplatePosition();
            while (pos)
                m_pDocManager->GetNextDocTemplate(pos)->OnIdle();
        }
        return TRUE;
    }
    if (lCount == 1)
        CWinThread::OnIdle(lCount);
    return FALSE;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    // A count of 0 is not written, so a value stored earlier stays in the preferences.
    if (m_nPreviewPages != 0 && HasProfileNames()) {
        CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
        prefs.SetInt("Settings", "PreviewPages", m_nPreviewPages);
    }
    return 0;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // The manager is created on first use and deleted by the destructor.
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

// Null without a manager, so a loop over the templates ends before its first step.
POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    return m_pDocManager->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}

void CWinApp::HideApplication()
{
    if (CWnd* pMainWnd = AfxGetMainWnd())
        pMainWnd->ShowWindow(0);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // A size of 0 creates no list, and without one the recent-file menu item is disabled. A
    // repeated call replaces the old list and reads the entries afresh.
    if (nMaxMRU != 0) {
        delete m_pRecentFileList;
        m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU), 30);
        m_pRecentFileList->ReadList();
    }
    if (HasProfileNames()) {
        CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
        m_nPreviewPages = prefs.GetInt("Settings", "PreviewPages", 0);
    } else {
        m_nPreviewPages = 0;
    }
}

// Negative values come back as large unsigned ones, so a default of -1 must be cast back to int by
// the caller.
UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    if (!HasProfileNames())
        return static_cast<UINT>(nDefault);
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    return static_cast<UINT>(prefs.GetInt(lpszSection, lpszEntry, nDefault));
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    if (!HasProfileNames())
        return CString(lpszDefault ? lpszDefault : "");
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    return prefs.GetString(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "");
}

BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    // Returns before ppData and pBytes are touched, so callers must check the result before using
    // them.
    if (!HasProfileNames())
        return FALSE;
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    return prefs.GetBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    if (!HasProfileNames())
        return FALSE;
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    return prefs.SetInt(lpszSection, lpszEntry, nValue);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    // The null arguments choose the action: a value is stored, a null value removes the entry, and
    // a null entry as well removes the whole section. WriteList relies on the last form.
    if (lpszValue)
        return prefs.SetString(lpszSection, lpszEntry, lpszValue);
    if (lpszEntry)
        return prefs.RemoveValue(lpszSection, lpszEntry);
    return prefs.RemoveSection(lpszSection);
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    if (!HasProfileNames())
        return FALSE;
    CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)), QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
    return prefs.SetBinary(lpszSection, lpszEntry, pData, nBytes);
}

// The codes equal the message-box icon bits: 16 is MB_ICONHAND, 32 MB_ICONQUESTION and 64
// MB_ICONASTERISK. Any other code, including 48, gives the warning icon. The caller owns the
// returned icon.
QIcon* CWinApp::LoadStandardIcon(UINT nIconCode)
{
    QStyle::StandardPixmap pixmap;
    switch (nIconCode) {
    case 16:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case 32:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case 64:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    }
    return new QIcon(QApplication::style()->standardIcon(pixmap));
}

void CWinApp::RegisterCommands()
{
    // This class check is what makes the unchecked static_cast in the next helper valid.
    auto accepts = [](CCmdTarget* pTarget) { return pTarget && pTarget->IsKindOf(RUNTIME_CLASS(CWinApp)); };
    auto app = [](CCmdTarget* pTarget) { return static_cast<CWinApp*>(pTarget); };

    // One registration object is reused for all commands, so fields set once carry over and each
    // command must reset those that differ.
    CommandRegistration reg;
    reg.nTargetKind = CommandTargetApplication;
    reg.accepts = accepts;

    reg.nID = static_cast<int>(winapp_detail::kAppExit);
    reg.handler = [app](CCmdTarget* pTarget) { app(pTarget)->OnAppExit(); };
    RegisterCommandHandler(reg);

    for (UINT nID = winapp_detail::kFirstRecentFile; nID <= winapp_detail::kLastRecentFile; ++nID) {
        reg.nID = static_cast<int>(nID);
        // The id is captured by value, so each handler keeps its own number after the loop moves
        // on.
        reg.handler = [app, nID](CCmdTarget* pTarget) { app(pTarget)->OnOpenRecentFile(nID); };
        // Only the first id gets an update handler, because that one call passes the whole list to
        // the menu updater.
        if (nID == winapp_detail::kFirstRecentFile)
            reg.update = [app](CCmdTarget* pTarget, CCmdUI* pCmdUI) { app(pTarget)->OnUpdateRecentFileMenu(pCmdUI); };
        else
            reg.update = nullptr;
        RegisterCommandHandler(reg);
    }
}

} // namespace bv
