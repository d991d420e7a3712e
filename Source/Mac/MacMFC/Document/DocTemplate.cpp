#include "Document/DocTemplate.h"

#include "AfxGlobals.h"
#include "Document/DocManager.h"
#include "Document/Document.h"

namespace bv {

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace doctemplate_detail {

constexpr UINT kIdsUntitled = 61443;
constexpr UINT kIdsCreateFailed = 61700;

DocTemplateFrameHooks& hooks()
{
    static DocTemplateFrameHooks s_hooks;
    return s_hooks;
}

} // namespace doctemplate_detail

void SetDocTemplateFrameHooks(const DocTemplateFrameHooks& hooks)
{
    doctemplate_detail::hooks() = hooks;
}

const DocTemplateFrameHooks& GetDocTemplateFrameHooks()
{
    return doctemplate_detail::hooks();
}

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

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index), '\n');
}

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
        if (lpszDot && *lpszDot == '.' && strFilterExt.CompareNoCase(lpszDot) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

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
    if (!h.createNewFrame) {
        AfxTrace("Warning: Dynamic create of frame %hs failed.\n", m_pFrameClass->m_lpszClassName);
        return nullptr;
    }
    return h.createNewFrame(this, pDoc, pOther);
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (doctemplate_detail::hooks().initialUpdateFrame)
        doctemplate_detail::hooks().initialUpdateFrame(this, pFrame, pDoc, bMakeVisible);
}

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

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = CreateNewDocument();
    if (!pDocument) {
        AfxMessageBox(doctemplate_detail::kIdsCreateFailed, 0);
        return nullptr;
    }

    const BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;
    CFrameWnd* pFrame = CreateNewFrame(pDocument, nullptr);
    pDocument->m_bAutoDelete = bAutoDelete;
    if (!pFrame) {
        AfxMessageBox(doctemplate_detail::kIdsCreateFailed, 0);
        delete pDocument;
        return nullptr;
    }

    const DocTemplateFrameHooks& h = doctemplate_detail::hooks();
    if (lpszPathName) {
        BOOL bOpened;
        {
            CWaitCursor wait;
            bOpened = pDocument->OnOpenDocument(lpszPathName);
        }
        if (!bOpened) {
            // Destroying the frame closes the document through its views.
            if (h.destroyFrame)
                h.destroyFrame(pFrame);
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName, TRUE);
    } else {
        SetDefaultTitle(pDocument);
        if (!bMakeVisible)
            pDocument->m_bEmbedded = TRUE;
        if (!pDocument->OnNewDocument()) {
            if (h.destroyFrame)
                h.destroyFrame(pFrame);
            return nullptr;
        }
        ++m_nUntitledCount;
    }

    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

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
