// Document templates: a kind of document with the frame and view classes
// that show it and the resource string that names it.
#pragma once

#include "AfxCmdTarget.h"
#include "AfxCollections.h"
#include "AfxString.h"

namespace bv {

class CDocument;
class CFrameWnd;

class CDocTemplate;

// How templates make and place frames. An empty entry means the real thing:
// a CFrameWnd of the frame class loaded with a creation context, placed in
// the main window's MDI area; tests put fakes here.
struct DocTemplateFrameHooks
{
    // Makes the frame of the template's frame class and loads it with a
    // creation context for the document; null on failure.
    CFrameWnd* (*createNewFrame)(CDocTemplate* pTemplate, CDocument* pDoc, CFrameWnd* pOther) = nullptr;
    // Puts the frame into the main window's MDI area and shows it.
    void (*initialUpdateFrame)(CDocTemplate* pTemplate, CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) = nullptr;
    // CWnd::DestroyWindow of the frame.
    void (*destroyFrame)(CFrameWnd* pFrame) = nullptr;
};
// Returns the hooks it replaces.
DocTemplateFrameHooks SetDocTemplateFrameHooks(const DocTemplateFrameHooks& hooks);
const DocTemplateFrameHooks& GetDocTemplateFrameHooks();

class CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)

public:
    enum DocStringIndex
    {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };

    enum Confidence
    {
        noAttempt = 0,
        maybeAttemptForeign = 1,
        maybeAttemptNative = 2,
        yesAttemptForeign = 3,
        yesAttemptNative = 4,
        yesAlreadyOpen = 5,
    };

    ~CDocTemplate() override = 0;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Loads the document strings from the resource id when they are empty.
    virtual void LoadTemplate();
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
    virtual Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    virtual void OnIdle();

    BOOL m_bAutoDelete = TRUE;
    UINT m_nIDResource = 0;
    CRuntimeClass* m_pDocClass = nullptr;
    CRuntimeClass* m_pFrameClass = nullptr;
    CRuntimeClass* m_pViewClass = nullptr;
    CString m_strDocStrings;

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                 CRuntimeClass* pViewClass);
};

class CMultiDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CMultiDocTemplate)

public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPos) const override;
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;

    void* m_hMenuShared = nullptr;
    void* m_hAccelTable = nullptr;
    CPtrList m_docList{10};
    UINT m_nUntitledCount = 0;

protected:
    // The frame of a document just made. Without one the creation message
    // is shown, the document is deleted and null is answered.
    CFrameWnd* CreateFrameForNewDocument(CDocument* pDocument);
    // Tears down the frame of a document that could not be completed and
    // deletes the document when no view took it along.
    void DiscardNewDocument(CFrameWnd* pFrame, CDocument* pDocument);
};

} // namespace bv
