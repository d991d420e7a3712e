// The document base class: title, path, views and the standard life of a
// document (new, open, save, save as, ask to save, close).
#pragma once

#include "AfxCmdTarget.h"
#include "AfxCollections.h"
#include "AfxString.h"

namespace bv {

class CDocTemplate;
class CDocument;
class CException;
class CFile;
class CFileException;
class CFrameWnd;
class CView;

// How documents reach their views and frames. An empty entry means the
// view or frame object itself (CView, CFrameWnd); tests put fakes here.
struct DocumentViewHooks
{
    // Sets (or with null clears) the view's document pointer.
    void (*setViewDocument)(CView* pView, CDocument* pDoc) = nullptr;
    // CView::OnUpdate.
    void (*updateView)(CView* pView, CView* pSender, LPARAM lHint, CObject* pHint) = nullptr;
    // The frame that holds the view (CWnd::GetParentFrame), or null.
    CFrameWnd* (*viewFrame)(CView* pView) = nullptr;
    // Whether the view's widget is visible.
    BOOL (*isViewVisible)(CView* pView) = nullptr;
    // The frame's window number (m_nWindow) and its setter.
    int (*frameWindowNumber)(CFrameWnd* pFrame) = nullptr;
    void (*setFrameWindowNumber)(CFrameWnd* pFrame, int nWindow) = nullptr;
    // CFrameWnd::OnUpdateFrameTitle(TRUE).
    void (*updateFrameTitle)(CFrameWnd* pFrame) = nullptr;
    // CWnd::DestroyWindow of the frame; removes its views from the document.
    void (*destroyFrame)(CFrameWnd* pFrame) = nullptr;
};
// Returns the hooks it replaces.
DocumentViewHooks SetDocumentViewHooks(const DocumentViewHooks& hooks);
const DocumentViewHooks& GetDocumentViewHooks();

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override = 0;

    // Own map first, then the template's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    virtual void SetTitle(LPCSTR lpszTitle);
    // Throws CFileException (bad path) for a path of 260 or more characters
    // or one that cannot be made absolute.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);
    virtual POSITION GetFirstViewPosition() const;
    virtual CView* GetNextView(POSITION& rPosition) const;
    virtual void OnChangedViewList();
    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    virtual CFile* GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd* pFrame);
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void UpdateFrameCounts();
    virtual void OnIdle();
    virtual void CloseDocument();
    virtual void OnFileClose();
    virtual void OnFileSave();
    virtual void OnFileSaveAs();

    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetPathName() const { return m_strPathName; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    // CView::OnUpdate of every view but the sender, in list order.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    // Close, save and save as with the command registry (document kind).
    static void RegisterCommands();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList{10};
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;
};

// Wait cursor for the length of a scope.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace bv
