/*
 * Ties a document class to the frame and view classes that show it, and drives the making of a
 * document. OpenDocumentFile creates the document from its run-time class, links it to the
 * template, makes a frame, loads or initializes the contents, and then places and shows the frame;
 * if the frame, the load or the initialization fails, the half-made document is given up and null
 * is returned. While a frame is made or torn down there, the document's auto-delete flag is held
 * off so that departing views cannot delete it. Frame work goes through one process-wide table of
 * hooks, where an empty entry selects the real frame code.
 */
#include "Document/DocTemplate.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "Document/DocManager.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "MDIFrameWnd.h"
#include "ThemeServices.h"

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace bv {

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace doctemplate_detail {

constexpr UINT kIdsUntitled = 61443;
constexpr UINT kIdsCreateFailed = 61700;

// The table is a function-local static, so it is constructed on first use and is ready even for
// code that runs during static initialization.
DocTemplateFrameHooks& hooks()
{
    static DocTemplateFrameHooks s_hooks;
    return s_hooks;
}

constexpr DWORD kFrameStyle = 0xCF8000; // overlapped window, add to title

// Whether the frame object is still alive (a frame leaves the global frame
// list when it is destroyed).
bool isLiveFrame(const CFrameWnd* pFrame)
{
    // Only addresses are compared and pFrame is not read through, so a pointer to a frame that has
    // already been deleted may be passed.
    for (const CFrameWnd* p = CFrameWnd::GetFirstFrame(); p; p = p->m_pNextFrameWnd) {
        if (p == pFrame)
            return true;
    }
    return false;
}

// The default path accepts a null frame; a registered hook receives the pointer as it is and has
// to cope with null itself.
void destroyFrame(CFrameWnd* pFrame)
{
    if (hooks().destroyFrame)
        hooks().destroyFrame(pFrame);
    else if (pFrame)
        pFrame->DestroyWindow();
}

} // namespace doctemplate_detail

// Replaces the whole table rather than merging: an entry left null in the new table goes back to
// the real frame code. Pass the returned copy back in to restore the earlier state.
DocTemplateFrameHooks SetDocTemplateFrameHooks(const DocTemplateFrameHooks& hooks)
{
    DocTemplateFrameHooks previous = doctemplate_detail::hooks();
    doctemplate_detail::hooks() = hooks;
    return previous;
}

const DocTemplateFrameHooks& GetDocTemplateFrameHooks()
{
    return doctemplate_detail::hooks();
}

// During static registration the strings are not loaded and the template only joins the static
// list, creating the list and the static manager on first need. The auto-delete flag is cleared
// there because a statically registered template must not be deleted by the manager. Otherwise the
// strings load at once.
CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    if (CDocManager::bStaticInit) {
        // Registered statically; the application adopts it later.
        m_bAutoDelete = FALSE;
        if (!CDocManager::pStaticList)
            CDocManager::pStaticList = new CPtrList(10);
        if (!CDocManager::pStaticDocManager)
            CDocManager::pStaticDocManager = new CDocManager;
        CDocManager::pStaticList->AddTail(this);
    } else {
        m_bAutoDelete = TRUE;
        LoadTemplate();
    }
}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

// Sets only the back link; CMultiDocTemplate extends this to keep its list in step.
void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

// The resource string holds its fields separated by newlines and the enum value is the field
// number. From "W\nDoc\nNew\nFiles\n.abc", docName (1) gives "Doc" and filterExt (4) gives ".abc".
// The result is FALSE when the string has too few fields.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index), '\n');
}

// Rates the template for a path: a document already open under that path wins and is handed back
// in rpDocMatch, then a matching extension, and anything else is a foreign attempt. rpDocMatch is
// null for every answer but yesAlreadyOpen.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    if (!lpszPathName)
        return yesAttemptForeign;

    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        if (pDoc && AfxComparePath(pDoc->GetPathName(), lpszPathName)) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }

    CString strFilterExt;
    if (GetDocString(strFilterExt, filterExt) && !strFilterExt.IsEmpty()) {
        LPCSTR lpszDot = AfxFindExtension(lpszPathName);
        // The filter extension includes its dot and case is ignored, so ".ABC" matches ".abc".
        if (lpszDot && *lpszDot == '.' && strFilterExt.CompareNoCase(lpszDot) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

// The document is linked through the virtual AddDocument, so with CMultiDocTemplate it is already
// in m_docList when it is returned. Null means that there is no document class or that the created
// object is not a CDocument.
CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* pObject = m_pDocClass->CreateObject();
    auto* pDocument = static_cast<CDocument*>(AfxDynamicDownCast(RUNTIME_CLASS(CDocument), pObject));
    if (!pDocument) {
        delete pObject; // not a document
        AfxTrace("Warning: Dynamic create of document type %hs failed.\n", m_pDocClass->m_lpszClassName);
        return nullptr;
    }
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    const DocTemplateFrameHooks& h = doctemplate_detail::hooks();
    if (h.createNewFrame)
        return h.createNewFrame(this, pDoc, pOther);

    CObject* pObject = m_pFrameClass->CreateObject();
    auto* pFrame = static_cast<CFrameWnd*>(AfxDynamicDownCast(RUNTIME_CLASS(CFrameWnd), pObject));
    if (!pFrame) {
        delete pObject; // not a frame
        AfxTrace("Warning: Dynamic create of frame %hs failed.\n", m_pFrameClass->m_lpszClassName);
        return nullptr;
    }

    // The context carries the view class, document and template to the frame while it loads, which
    // is how the frame's views can be made for this document.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    context.m_pLastView = nullptr;
    context.m_pCurrentFrame = pOther;
    if (pFrame->LoadFrame(m_nIDResource, doctemplate_detail::kFrameStyle, nullptr, &context))
        return pFrame;

    // A failed load may already have deleted the frame (PostNcDestroy);
    // one that is still alive is torn down here rather than leaked.
    if (doctemplate_detail::isLiveFrame(pFrame)) {
        // With a window, destruction goes through DestroyWindow; without one no window message can
        // end the object, so it is deleted directly.
        if (pFrame->m_hWnd)
            pFrame->DestroyWindow();
        else
            delete pFrame;
    }
    return nullptr;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    const DocTemplateFrameHooks& h = doctemplate_detail::hooks();
    if (h.initialUpdateFrame) {
        h.initialUpdateFrame(this, pFrame, pDoc, bMakeVisible);
        return;
    }
    if (!pFrame)
        return;

    // MDI placement applies only when the main window is a CMDIFrameWnd and the frame's widget is
    // a QMdiSubWindow. Otherwise the frame is just updated and shown.
    CWnd* pMainWnd = AfxGetMainWnd();
    auto* pMainFrame = pMainWnd && pMainWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))
                           ? static_cast<CMDIFrameWnd*>(pMainWnd)
                           : nullptr;
    QMdiArea* pArea = pMainFrame ? pMainFrame->GetMDIClient() : nullptr;
    auto* pSubWindow = qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd);
    if (pArea && pSubWindow) {
        pArea->addSubWindow(pSubWindow);
        if (!IsMdiAreaTabbed(pArea))
            pSubWindow->adjustSize();
        // The style is not owned by the widget; it goes with the sub-window.
        QStyle* pStyle = CreateSubWindowStyle();
        pStyle->setParent(pSubWindow);
        pSubWindow->setStyle(pStyle);
    }

    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);

    // The frame may have closed itself while it was being shown.
    if (pArea && pSubWindow && doctemplate_detail::isLiveFrame(pFrame)) {
        pSubWindow->setWindowIcon(QIcon(QStringLiteral(":/icons/sub_window/BV64_logo.png")));
        ArrangeMdiWindowsBySetting(pArea);
    }
}

// Stops at the first document that refuses, for instance because the user cancelled; documents
// saved before it stay saved.
BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL bEndSession)
{
    // Closing may delete the document and take it off the list, so the
    // position is advanced first.
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        pDoc->OnCloseDocument();
    }
}

void CDocTemplate::OnIdle()
{
    POSITION pos = GetFirstDocPosition();
    while (pos)
        GetNextDoc(pos)->OnIdle();
}

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
    // The base constructor has usually loaded the strings by now, and LoadTemplate does nothing
    // unless they are still empty.
    if (!CDocManager::bStaticInit)
        LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate() = default;

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    return m_docList.GetHeadPosition();
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const
{
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_docList.AddTail(pDoc);
}

// Called from the document's destructor, so pDoc is on its way out. A document that is not in the
// list is tolerated.
void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

// A null path asks for a new untitled document, any other path for a file to load. The document is
// returned only after its frame has been updated.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = CreateNewDocument();
    if (!pDocument) {
        AfxMessageBox(doctemplate_detail::kIdsCreateFailed, 0);
        return nullptr;
    }

    CFrameWnd* pFrame = CreateFrameForNewDocument(pDocument);
    if (!pFrame)
        return nullptr;

    auto discard = [this, pFrame, pDocument]() { DiscardNewDocument(pFrame, pDocument); };
    if (lpszPathName) {
        BOOL bOpened;
        {
            // The inner scope ends the wait cursor before the frame is discarded or shown.
            CWaitCursor wait;
            bOpened = pDocument->OnOpenDocument(lpszPathName);
        }
        if (!bOpened) {
            discard();
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName, TRUE);
    } else {
        SetDefaultTitle(pDocument);
        // A new document made without being shown is marked embedded; SetPathName clears the mark
        // once the document gets a file.
        if (!bMakeVisible)
            pDocument->m_bEmbedded = TRUE;
        if (!pDocument->OnNewDocument()) {
            discard();
            return nullptr;
        }
        // Counted only after OnNewDocument succeeds, so a failed attempt does not use up a number.
        ++m_nUntitledCount;
    }

    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

// With auto-delete on, the last view leaving a failed frame would run OnChangedViewList, close the
// document and delete it, and the lines after CreateNewFrame would then touch freed memory. On
// failure the document is deleted here, and its destructor takes it off m_docList, so the caller
// just returns null.
CFrameWnd* CMultiDocTemplate::CreateFrameForNewDocument(CDocument* pDocument)
{
    // The frame's views must not delete the document if the frame fails.
    const BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;
    CFrameWnd* pFrame = CreateNewFrame(pDocument, nullptr);
    pDocument->m_bAutoDelete = bAutoDelete;
    if (!pFrame) {
        AfxMessageBox(doctemplate_detail::kIdsCreateFailed, 0);
        delete pDocument;
    }
    return pFrame;
}

void CMultiDocTemplate::DiscardNewDocument(CFrameWnd* pFrame, CDocument* pDocument)
{
    const BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE; // the frame's views must not delete it under us
    doctemplate_detail::destroyFrame(pFrame);
    pDocument->m_bAutoDelete = bAutoDelete;
    // The destructor unlinks a document from m_docList, so being found there shows that it still
    // exists, and the search compares only the pointer. It is deleted only if no view is still
    // attached.
    if (m_docList.Find(pDocument) && !pDocument->GetFirstViewPosition())
        delete pDocument;
}

// With docName "Doc" and two untitled documents counted so far, the title becomes "Doc3". Without
// a name in the template strings the general untitled text is used.
void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString strDocName;
    CString strTitle;
    if (GetDocString(strDocName, docName) && !strDocName.IsEmpty())
        strTitle.Format("%s%u", static_cast<const char*>(strDocName), m_nUntitledCount + 1);
    else
        strTitle.LoadString(doctemplate_detail::kIdsUntitled);
    pDocument->SetTitle(strTitle);
}

} // namespace bv
