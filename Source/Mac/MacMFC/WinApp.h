// The application object: the QApplication that is also the framework's
// thread object, with the document manager, the recent-file list, the
// profile wrappers and the framework's message box.
#pragma once

#include "AfxGlobals.h"
#include "AfxString.h"
#include "Threads/WinThread.h"

#include <QApplication>

class QIcon;

namespace bv {

class CCmdUI;
class CDocManager;
class CDocTemplate;
class CDocument;

class CRecentFileList
{
public:
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen = 30);
    virtual ~CRecentFileList();
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    // Empties the entry and moves the later ones up; other indices are ignored.
    virtual void Remove(int nIndex);
    // Puts the full path at the front. Throws CFileException (bad path) for
    // a null path, one of 260 or more characters or one that cannot be made
    // absolute.
    virtual void Add(LPCSTR lpszPathName);
    // The stored path; FALSE for an empty entry.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    // The menu side: the menu layer's UpdateRecentFileMenu unless replaced.
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    int GetSize() const { return m_nSize; }
    const CString& operator[](int nIndex) const { return m_arrNames[nIndex]; }

    using MenuUpdater = void (*)(CRecentFileList* pList, CCmdUI* pCmdUI);
    static void SetMenuUpdater(MenuUpdater updater);

    int m_nSize;
    CString* m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal;

private:
    CString EntryName(int nNumber) const;
};

class CWinApp : public QApplication, public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)

public:
    // argc must outlive the object (QApplication keeps a reference).
    CWinApp(LPCSTR lpszAppName, int& argc, char** argv);
    ~CWinApp() override;

    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    virtual BOOL InitApplication();
    virtual BOOL SaveAllModified();
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    // The wait cursor has no visible effect.
    virtual void DoWaitCursor(int nCode);
    virtual BOOL OnDDECommand(LPSTR lpszCommand);
    // Makes a set-up-only print dialog and discards it without showing it:
    // the command has no visible effect.
    virtual void OnFilePrintSetup();
    // Closes the main window once the current event has finished.
    virtual void OnAppExit();
    virtual void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    virtual BOOL OnOpenRecentFile(UINT nID);
    // Closes the running font dialog, if one runs; TRUE.
    virtual BOOL CloseFontDialog();
    // Hands files that the system asks the program to open to
    // OpenDocumentFile, after the current event.
    virtual void InstallFileOpenFilter();

    BOOL InitInstance() override;
    // Runs a posted task that reached the application itself (no
    // GlobalEventFilter installed); other events go to QApplication.
    bool event(QEvent* e) override;
    int Run() override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;

    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);
    void CloseAllDocuments(BOOL bEndSession);
    // Hides the main window (nothing without one).
    void HideApplication();
    void LoadStdProfileSettings(UINT nMaxMRU = 4);

    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    // The caller frees *ppData with delete[].
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    // Null value: removes the entry; null entry and value: the section.
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes);

    // A new icon of the style's standard message-box pixmap for the code.
    QIcon* LoadStandardIcon(UINT nIconCode);

    // Exit and the recent-file commands with the command registry.
    static void RegisterCommands();

    // The message box of the framework when there is no application object.
    static int DoMessageBoxWithoutApp(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // The window layer's message box (bv::MessageBoxA): parent, text,
    // caption, type; answers the pressed button's id. Until one is
    // registered nothing is shown and the box answers Cancel when it has a
    // Cancel button, else 0.
    using MessageBoxDisplay = int (*)(QWidget* pParent, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
    // Returns the display it replaces.
    static MessageBoxDisplay SetMessageBoxDisplay(MessageBoxDisplay display);

    const CString& GetAppName() const { return m_strAppName; }

    CString m_strAppName;
    CString m_strOrgName;
    CDocManager* m_pDocManager = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;
    int m_nPreviewPages = 0;

private:
    BOOL HasProfileNames() const;
};

// The current application object, or null.
inline CWinApp* AfxGetApp()
{
    return AfxGetModuleState()->m_pCurrentWinApp;
}

} // namespace bv
