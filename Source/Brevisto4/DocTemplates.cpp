/*
 * Rates how well a path fits a template, builds a new score document from one part of another, and
 * registers the application's templates. When a file is opened, the application asks the templates
 * for their rating in turn and takes the first that reaches yesAttemptNative, so the order in the
 * registration table matters. The opener then asks the chosen template again, to learn whether one
 * of its documents already has that path.
 */
#include "DocTemplates.h"

#include "AfxGlobals.h"
#include "DocumentClasses.h"
#include "FrameWnd.h"
#include "WinApp.h"

#include <cstring>
#include <new>

namespace bv {

IMPLEMENT_DYNAMIC(CMultiExtDocTemplate, CMultiDocTemplate)
IMPLEMENT_DYNAMIC(CBrevistoMultiDocTemplate, CMultiExtDocTemplate)

namespace doctemplates_detail {

constexpr UINT kIdpCreateFailed = 61700;

} // namespace doctemplates_detail

CMultiExtDocTemplate::CMultiExtDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                           CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CMultiExtDocTemplate::~CMultiExtDocTemplate() = default;

CDocTemplate::Confidence CMultiExtDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch)
{
    // Cleared before any return, so the caller sees a document only together with yesAlreadyOpen.
    rpDocMatch = nullptr;
    if (!lpszPathName)
        return yesAttemptForeign;

    // Linux file names are case-sensitive: only the very same path is open.
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        if (pDoc && std::strcmp(pDoc->GetPathName().GetString(), lpszPathName) == 0) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }

    const LPCSTR lpszExt = AfxFindExtension(lpszPathName);
    CString strFilterExt;
    if (!GetDocString(strFilterExt, filterExt) || strFilterExt.IsEmpty())
        return yesAttemptForeign;

    int nPos = 0;
    // Tokenize makes nPos negative only on the call that finds no further piece, so the last
    // extension is still compared. Each piece must equal the whole extension, ignoring case; a
    // missing extension is compared as an empty string.
    for (CString strPiece = strFilterExt.Tokenize(";", nPos); nPos >= 0; strPiece = strFilterExt.Tokenize(";", nPos)) {
        if (strPiece.CompareNoCase(lpszExt ? lpszExt : "") == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

CBrevistoMultiDocTemplate::CBrevistoMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass,
                                                     CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : CMultiExtDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

// The order follows the opening of an empty document: document, frame, title, content, first
// update. The part is taken over before InitialUpdateFrame, so the views' first update already
// finds the new score filled.
CBrevisto4Doc* CBrevistoMultiDocTemplate::CreateDocumentFromPart(CBrevisto4Doc* pSource, int nPart)
{
    CDocument* pNew = CreateNewDocument();
    auto* pDoc = pNew ? static_cast<CBrevisto4Doc*>(AfxDynamicDownCast(RUNTIME_CLASS(CBrevisto4Doc), pNew)) : nullptr;
    if (!pDoc) {
        delete pNew; // a document of another class: not a score
        AfxMessageBox(doctemplates_detail::kIdpCreateFailed, 0);
        return nullptr;
    }

    CFrameWnd* pFrame = CreateFrameForNewDocument(pDoc);
    if (!pFrame)
        return nullptr;

    SetDefaultTitle(pDoc);
    if (!pDoc->InitFromScore(pSource, nPart)) {
        DiscardNewDocument(pFrame, pDoc);
        AfxMessageBox(doctemplates_detail::kIdpCreateFailed, 0);
        return nullptr;
    }
    // Counted only after the part was taken over; a failed attempt leaves the untitled count as it
    // was.
    ++m_nUntitledCount;
    InitialUpdateFrame(pFrame, pDoc, TRUE);
    return pDoc;
}

BOOL CreateDocumentTemplates(CWinApp* pApp, CDocTemplate* ppTemplates[kDocTemplateCount])
{
    InstallScoreViewHooks();
    // Every slot is null before the first return, so after FALSE the caller can tell which
    // templates were made.
    for (int i = 0; i < kDocTemplateCount; ++i)
        ppTemplates[i] = nullptr;
    if (!pApp)
        return FALSE;

    struct Entry
    {
        bool bScore;
        UINT nIDResource;
        CRuntimeClass* pDoc;
        CRuntimeClass* pFrame;
        CRuntimeClass* pView;
    };
    // Entry 0, the score template, is the first one asked and also the fallback for a file that no
    // template recognises. The three MIDI entries share one resource id and differ in frame and
    // view.
    const Entry entries[kDocTemplateCount] = {
        {true, kIdrScoreTemplate, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CBrevisto4View)},
        {false, kIdrMidiTemplate, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiOverView)},
        {false, kIdrMidiTemplate, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)},
        {false, kIdrMidiTemplate, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)},
        {false, kIdrKaraokeTemplate, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CMidiKaraokeFrame),
         RUNTIME_CLASS(CMidiKaraokeView)},
        {false, kIdrImageTemplate, RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CImageFrame), RUNTIME_CLASS(CImageView)},
    };

    for (int i = 0; i < kDocTemplateCount; ++i) {
        const Entry& e = entries[i];
        // Only the score entry needs the class with CreateDocumentFromPart. The cast gives both
        // branches one pointer type, and the nothrow form turns a failed allocation into the null
        // tested below.
        CDocTemplate* pTemplate = e.bScore
                                      ? static_cast<CDocTemplate*>(new (std::nothrow) CBrevistoMultiDocTemplate(
                                            e.nIDResource, e.pDoc, e.pFrame, e.pView))
                                      : new (std::nothrow) CMultiExtDocTemplate(e.nIDResource, e.pDoc, e.pFrame, e.pView);
        if (!pTemplate)
            return FALSE;
        pApp->AddDocTemplate(pTemplate);
        ppTemplates[i] = pTemplate;
    }
    return TRUE;
}

} // namespace bv
