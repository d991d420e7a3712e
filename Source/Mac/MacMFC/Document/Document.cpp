/*
 * Holds a document's path, title, modified flag and list of views, and runs the opening, saving
 * and closing around them. Menu commands enter through the handlers set up in RegisterCommands;
 * saving passes through DoFileSave and DoSave to the virtual OnSaveDocument, and closing asks
 * SaveModified before OnCloseDocument destroys the frames. Each change to the view list ends in
 * OnChangedViewList, which renumbers the frames or, when the last view has gone and auto-delete is
 * on, closes and deletes the document. View and frame access goes through a process-wide hook
 * table, with the real objects used where an entry is empty.
 */
#include "Document/Document.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "CmdUI.h"
#include "Document/DocTemplate.h"
#include "FrameWnd.h"
#include "IO/Archive.h"
#include "IO/File.h"
#include "View.h"
#include "WinApi/FileFunctions.h"
#include "WinApp.h"

#include <QFileInfo>

#include <cstring>
#include <memory>

namespace bv {

// Supplies the class information that the IsKindOf checks and run-time down casts rely on.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

namespace document_detail {

constexpr UINT kIdsUntitled = 61443;
constexpr UINT kIdsSaveAsTitle = 61441;
constexpr UINT kIdsSaveCopyTitle = 61444;
constexpr UINT kIdsNotFound = 61697;
constexpr UINT kIdsAskToSave = 61699;
constexpr UINT kIdsInvalidFormat = 61728;
constexpr UINT kIdsInvalidPath = 61729;
constexpr UINT kIdsDiskFull = 61730;
constexpr UINT kIdsAccessDeniedLoad = 61731;
constexpr UINT kIdsAccessDeniedSave = 61732;

// One table shared by all documents and constructed on first use.
DocumentViewHooks& hooks()
{
    static DocumentViewHooks s_hooks;
    return s_hooks;
}

// Each operation takes the registered hook when there is one, else reaches
// the view or frame object itself.

void setViewDocument(CView* pView, CDocument* pDoc)
{
    if (hooks().setViewDocument)
        hooks().setViewDocument(pView, pDoc);
    else if (pView)
        pView->m_pDocument = pDoc;
}

void updateView(CView* pView, CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (hooks().updateView)
        hooks().updateView(pView, pSender, lHint, pHint);
    else if (pView)
        pView->OnUpdate(pSender, lHint, pHint);
}

// Answers null for a null view or when the parent is not a frame window, so callers must check the
// result before using the frame helpers below.
CFrameWnd* frameOf(CView* pView)
{
    if (hooks().viewFrame)
        return hooks().viewFrame(pView);
    CWnd* pParent = pView ? pView->GetParentFrame() : nullptr;
    return pParent && pParent->IsFrameWnd() ? static_cast<CFrameWnd*>(pParent) : nullptr;
}

BOOL isViewVisible(CView* pView)
{
    if (hooks().isViewVisible)
        return hooks().isViewVisible(pView);
    return pView && pView->IsWindowVisible();
}

// This and the following frame helpers use pFrame without a null check when no hook is set.
int frameNumber(CFrameWnd* pFrame)
{
    if (hooks().frameWindowNumber)
        return hooks().frameWindowNumber(pFrame);
    return pFrame->m_nWindow;
}

void setFrameNumber(CFrameWnd* pFrame, int nWindow)
{
    if (hooks().setFrameWindowNumber)
        hooks().setFrameWindowNumber(pFrame, nWindow);
    else
        pFrame->m_nWindow = nWindow;
}

void updateFrameTitle(CFrameWnd* pFrame)
{
    if (hooks().updateFrameTitle)
        hooks().updateFrameTitle(pFrame);
    else
        pFrame->OnUpdateFrameTitle(TRUE);
}

void destroyFrame(CFrameWnd* pFrame)
{
    if (hooks().destroyFrame)
        hooks().destroyFrame(pFrame);
    else
        pFrame->DestroyWindow();
}

// The buffer starts zeroed, so a null path, or a title that could not be written, gives an empty
// string.
CString fileTitle(LPCSTR lpszPath)
{
    char title[MAX_PATH] = {};
    if (lpszPath)
        AfxGetFileTitle(lpszPath, title, sizeof title);
    return CString(title);
}

} // namespace document_detail

// The new table replaces the old one entirely; entries left null return to the real views and
// frames. Keep the returned copy to restore the former hooks.
DocumentViewHooks SetDocumentViewHooks(const DocumentViewHooks& hooks)
{
    DocumentViewHooks previous = document_detail::hooks();
    document_detail::hooks() = hooks;
    return previous;
}

const DocumentViewHooks& GetDocumentViewHooks()
{
    return document_detail::hooks();
}

CDocument::CDocument() = default;

// The views are not deleted, only detached, so that none keeps a pointer to a dead document.
// Telling the template last takes the document off its list, which DiscardNewDocument relies on to
// see whether a document still exists.
CDocument::~CDocument()
{
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos)
        document_detail::setViewDocument(static_cast<CView*>(m_viewList.GetNext(pos)), nullptr);
    m_viewList.RemoveAll();
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

// The document's own handlers come first, and a command they leave goes on to the template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Null counts as an empty title. The frame pass afterwards is what brings the new title into the
// visible frames' captions.
void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

// Throws a badPath file exception for a null path, one of MAX_PATH characters or more, or one that
// cannot be made absolute, before anything in the document changes. The title follows from the
// file name, and stays as it was if none can be derived.
void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU)
{
    char szFullPath[MAX_PATH] = {};
    if (!lpszPathName || std::strlen(lpszPathName) >= static_cast<size_t>(MAX_PATH)
        || !AfxFullPath(szFullPath, lpszPathName))
        AfxThrowFileException(CFileException::badPath, -1, nullptr);

    m_strPathName = szFullPath;
    m_bEmbedded = FALSE;

    char szTitle[MAX_PATH] = {};
    if (AfxGetFileTitle(szFullPath, szTitle, sizeof szTitle) == 0)
        SetTitle(szTitle);

    if (bAddToMRU) {
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
    }
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.GetHeadPosition();
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

// May delete this document: with no views left and auto-delete on, OnCloseDocument ends in delete
// this. Callers must not touch the document afterwards.
void CDocument::OnChangedViewList()
{
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

// Empty here for derived classes to fill. It runs before a new document, before a load, after a
// failed load and on closing, so an override must cope with being called repeatedly and on an
// empty document.
void CDocument::DeleteContents()
{
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName = "";
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Loads the contents but does not record the path; CMultiDocTemplate::OpenDocumentFile calls
// SetPathName after success. If the file cannot be opened, the present contents are left alone,
// because they are cleared only once the file is open.
BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    CFileException fe(CFileException::none, -1, nullptr);
    CFile* pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, document_detail::kIdsNotFound);
        return FALSE;
    }

    DeleteContents();
    SetModifiedFlag(TRUE); // changed while it loads

    // Held by a smart pointer so that both the normal and the failing path can destroy the archive
    // before the file it reads from.
    auto loadArchive = std::make_unique<CArchive>(pFile, CArchive::load | CArchive::bNoFlushOnDelete, 4096, nullptr);
    loadArchive->m_pDocument = this;
    loadArchive->m_bForceFlat = FALSE;

    // An empty file is a valid, empty document and skips Serialize. The archive is closed and
    // destroyed before the file is released, since it still refers to the file.
    TRY
    {
        CWaitCursor wait;
        if (pFile->GetLength() != 0)
            Serialize(*loadArchive);
        loadArchive->Close();
        loadArchive.reset();
        ReleaseFile(pFile, FALSE);
    }
    CATCH_ALL(e)
    {
        // The file is aborted rather than closed so that clean-up does not raise a second
        // exception. Partly loaded contents are dropped, and the inner handler swallows errors
        // from the report itself, so the caller still gets FALSE.
        loadArchive.reset();
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        TRY
        {
            ReportSaveLoadException(lpszPathName, e, FALSE, document_detail::kIdsNotFound);
        }
        CATCH_ALL(eReport)
        {
        }
        END_CATCH_ALL
        return FALSE;
    }
    END_CATCH_ALL

    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base class writes nothing and reports failure, upon which DoSave leaves the path and title
// unchanged.
BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName)
{
    return FALSE;
}

// Destroys the frames of all views, clears the contents and, with auto-delete on, deletes the
// document. After a call the document must be taken as gone unless the caller knows the flag is
// off.
void CDocument::OnCloseDocument()
{
    // Destroying the frames must not delete the document early.
    const BOOL bAutoDelete = m_bAutoDelete;
    // Views that leave through RemoveView reach OnChangedViewList, which would otherwise call this
    // method again and delete the document in the middle of the loop.
    m_bAutoDelete = FALSE;

    while (!m_viewList.IsEmpty()) {
        // The head is fetched afresh each round because destroying one frame can remove several
        // views from the list.
        CView* pView = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* pFrame = document_detail::frameOf(pView);
        if (pFrame) {
            PreCloseFrame(pFrame);
            document_detail::destroyFrame(pFrame);
        }
        // A view without a frame (or one its frame did not take along) is
        // detached here, so the loop always ends.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView) {
            m_viewList.RemoveHead();
            document_detail::setViewDocument(pView, nullptr);
        }
    }

    // The flag is restored before it is tested, as it decides whether the object survives. The
    // deletion has to be the last thing done, since no member may be used after it.
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

// Picks a message in order of preference: the exception's own text, a string chosen by its cause,
// then nIDPDefault. A null exception goes straight to the default.
void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    CString prompt;
    UINT nIDP = nIDPDefault;

    if (e) {
        if (e->IsKindOf(RUNTIME_CLASS(CUserException)))
            return; // already reported
        if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
            switch (static_cast<CArchiveException*>(e)->m_cause) {
            case CArchiveException::endOfFile:
            case CArchiveException::badIndex:
            case CArchiveException::badClass:
            case CArchiveException::badSchema:
                nIDP = document_detail::kIdsInvalidFormat;
                break;
            default:
                break;
            }
        } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
            auto* fe = static_cast<CFileException*>(e);
            // The name is filled in before the message is asked for, so that the text can mention
            // the file.
            if (fe->m_strFileName.IsEmpty())
                fe->m_strFileName = lpszPathName ? lpszPathName : "";
            char szBuffer[256] = {};
            UINT nHelp = nIDP;
            if (fe->GetErrorMessage(szBuffer, sizeof szBuffer, &nHelp)) {
                prompt = szBuffer;
                nIDP = nHelp;
            } else {
                // Reached only when the exception offers no text. Access denied gives 61732 when
                // saving and 61731 when loading; causes not listed keep the default id.
                switch (fe->m_cause) {
                case CFileException::fileNotFound:
                case CFileException::badPath:
                    nIDP = document_detail::kIdsInvalidPath;
                    break;
                case CFileException::accessDenied:
                    nIDP = bSaving ? document_detail::kIdsAccessDeniedSave : document_detail::kIdsAccessDeniedLoad;
                    break;
                case CFileException::diskFull:
                    nIDP = document_detail::kIdsDiskFull;
                    break;
                default:
                    break;
                }
            }
        }
    }

    // An empty prompt means only an id was chosen, so its text is loaded and the file's title put
    // in.
    if (prompt.IsEmpty())
        AfxFormatString1(prompt, nIDP, document_detail::fileTitle(lpszPathName));

    AfxMessageBox(prompt, 0x30, nIDP);
}

// The caller owns the returned file and gives it back through ReleaseFile. On failure the result
// is null and pError, if given, holds the cause.
CFile* CDocument::GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto* pFile = new CMirrorFile;
    if (!pFile->Open(lpszFileName, nOpenFlags, pError)) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

// Abort drops the file without raising errors, while Close may throw. If it does, the delete is
// not reached, so the handler in OnOpenDocument can still abort and delete the same file.
void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile)
        return;
    if (bAbort)
        pFile->Abort();
    else
        pFile->Close();
    delete pFile;
}

// Relies on the numbers from UpdateFrameCounts: a sole visible frame has 0, several have 1, 2 and
// so on. A number above 0 therefore means closing one frame leaves the document on screen, and no
// save question is needed.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* pViewFrame = document_detail::frameOf(GetNextView(pos));
        if (pViewFrame && document_detail::frameNumber(pViewFrame) > 0)
            return TRUE; // another frame still shows the document
    }
    return SaveModified();
}

// TRUE means the caller may go on and close. That covers an unmodified document, a successful save
// and a No; a cancelled question or a save that fails gives FALSE and keeps the document open.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;

    // The question names the file when there is one, else the title, else the general untitled
    // text.
    CString name;
    if (!m_strPathName.IsEmpty())
        name = document_detail::fileTitle(m_strPathName);
    else if (!m_strTitle.IsEmpty())
        name = m_strTitle;
    else
        name.LoadString(document_detail::kIdsUntitled);

    CString prompt;
    AfxFormatString1(prompt, document_detail::kIdsAskToSave, name);
    switch (AfxMessageBox(prompt, 3, document_detail::kIdsAskToSave)) {
    case 2: // Cancel
        return FALSE;
    case 6: // Yes
        return DoFileSave();
    default: // No
        return TRUE;
    }
}

void CDocument::PreCloseFrame(CFrameWnd* pFrame)
{
}

BOOL CDocument::DoFileSave()
{
    const DWORD dwAttrib = GetFileAttributesA(m_strPathName);
    // Bit 1 marks a read-only file. The failure value of GetFileAttributesA has all bits set, so a
    // missing file and a document without a path pass this test too.
    if (dwAttrib & 1) {
        // Read-only or missing: the dialog proposes the bare file name. The
        // full path comes back when no save happens, so a later save never
        // lands in the working directory.
        const CString fullPath = m_strPathName;
        // From "/a/b/x.doc" the last slash is at 4, and Mid(5) leaves "x.doc". A name without a
        // slash stays whole.
        const int nSlash = fullPath.ReverseFind('/');
        if (nSlash >= 0)
            m_strPathName = fullPath.Mid(nSlash + 1);
        const CString proposed = m_strPathName;
        if (DoSave(nullptr, TRUE))
            return TRUE;
        // Restored only if the path is still the proposal, so a path set in the meantime is not
        // overwritten.
        if (m_strPathName == proposed)
            m_strPathName = fullPath;
        return FALSE;
    }
    const CString path = m_strPathName;
    return DoSave(path, TRUE) ? TRUE : FALSE;
}

// Saves to the given path, or asks for one when it is null or empty. With bReplace the document
// takes over the new path; without it only a copy is written and the document keeps its own. The
// modified flag is not touched here.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    const bool bPrompt = newName.IsEmpty();
    if (bPrompt) {
        newName = m_strPathName;
        // A document with no path gets a proposal from its title, cut at the first character that
        // cannot stand in a file name, plus the template's first extension. "Plan: A" with
        // ".abc;.xyz" becomes "Plan.abc".
        if (newName.IsEmpty() && bReplace) {
            newName = m_strTitle;
            const int nBad = newName.FindOneOf(":/\\");
            if (nBad >= 0)
                newName = newName.Left(nBad);
            CString strExt;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(strExt, CDocTemplate::filterExt) && !strExt.IsEmpty()) {
                const int nSemi = strExt.Find(';');
                if (nSemi >= 0)
                    strExt = strExt.Left(nSemi);
                newName += strExt;
            }
        }
        CWinApp* pApp = AfxGetApp();
        // Having no application object counts as a cancelled dialog.
        if (!pApp
            || !pApp->DoPromptFileName(newName, bReplace ? document_detail::kIdsSaveAsTitle
                                                         : document_detail::kIdsSaveCopyTitle,
                                       0x804, FALSE, m_pDocTemplate))
            return FALSE;
    }

    // A file the user chose that already exists is kept when the save fails:
    // the safe save leaves it intact, so only a file the save created is
    // removed.
    const bool bExisted = QFileInfo::exists(QString::fromUtf8(static_cast<const char*>(newName)));
    {
        CWaitCursor wait;
        if (!OnSaveDocument(newName)) {
            // A path passed in by the caller is not removed, whatever happens. Errors from the
            // removal are swallowed because the save has already failed and FALSE is the answer
            // either way.
            if (bPrompt && !bExisted) {
                TRY
                {
                    CFile::Remove(newName);
                }
                CATCH_ALL(e)
                {
                }
                END_CATCH_ALL
            }
            return FALSE;
        }
    }

    // Done only after a successful save, so a failure leaves path, title and recent file list as
    // they were.
    if (bReplace)
        SetPathName(newName, TRUE);
    return TRUE;
}

// Numbers the visible frames in view order and refreshes their titles. Three passes are needed
// because several views can share a frame: the first marks frames with -1, the second numbers each
// marked frame once, the third updates each title once. Two frames end as 1 and 2; a single one
// goes from -1 to 1 to 0.
void CDocument::UpdateFrameCounts()
{
    using document_detail::frameNumber;
    using document_detail::setFrameNumber;
    // Hidden views give null, so a frame reached only through hidden views keeps its old number
    // and title.
    auto visibleFrame = [](CView* pView) -> CFrameWnd* {
        return document_detail::isViewVisible(pView) ? document_detail::frameOf(pView) : nullptr;
    };

    POSITION pos = GetFirstViewPosition();
    while (pos) {
        if (CFrameWnd* pFrame = visibleFrame(GetNextView(pos)))
            setFrameNumber(pFrame, -1);
    }

    int nFrames = 0;
    pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* pFrame = visibleFrame(GetNextView(pos));
        // A second view in the same frame finds a number above 0 here and does not count the frame
        // again.
        if (pFrame && frameNumber(pFrame) == -1)
            setFrameNumber(pFrame, ++nFrames);
    }

    int iFrame = 1;
    pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* pFrame = visibleFrame(GetNextView(pos));
        // The numbers were given in this same order, so the frames come up as 1, 2, 3. Once iFrame
        // has moved on, further views of a frame no longer match and its title is not updated
        // twice.
        if (pFrame && frameNumber(pFrame) == iFrame) {
            // A lone frame gets 0, which CanCloseFrame reads as no other frame showing the
            // document.
            if (nFrames == 1)
                setFrameNumber(pFrame, 0);
            document_detail::updateFrameTitle(pFrame);
            ++iFrame;
        }
    }
}

void CDocument::OnIdle()
{
}

void CDocument::CloseDocument()
{
    OnCloseDocument();
}

// The document may be deleted by the close, so nothing may follow it here.
void CDocument::OnFileClose()
{
    if (SaveModified())
        OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr, TRUE);
}

// The back link is set before the frames are renumbered, so the view already knows its document
// when titles are updated.
void CDocument::AddView(CView* pView)
{
    m_viewList.AddTail(pView);
    document_detail::setViewDocument(pView, this);
    OnChangedViewList();
}

// The view is detached before OnChangedViewList because that call may delete the document; it must
// stay the last step.
void CDocument::RemoveView(CView* pView)
{
    POSITION pos = m_viewList.Find(pView);
    if (!pos)
        return; // not one of ours
    m_viewList.RemoveAt(pos);
    document_detail::setViewDocument(pView, nullptr);
    OnChangedViewList();
}

// The sender is skipped because it made the change and is taken to be up to date; a null sender
// updates every view. The position is advanced before each update.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        if (pView != pSender)
            document_detail::updateView(pView, pSender, lHint, pHint);
    }
}

// Registers close, save and save as for any CDocument. The target kind and the accepts test are
// shared by the three registrations, and only id and handler change between them.
void CDocument::RegisterCommands()
{
    auto accepts = [](CCmdTarget* pTarget) { return pTarget && pTarget->IsKindOf(RUNTIME_CLASS(CDocument)); };
    // An unchecked cast, valid only for targets that accepts has approved. The handlers hold this
    // lambda by value, so they do not depend on this function's locals.
    auto doc = [](CCmdTarget* pTarget) { return static_cast<CDocument*>(pTarget); };

    CommandRegistration reg;
    reg.nTargetKind = CommandTargetDocument;
    reg.accepts = accepts;

    reg.nID = 57602;
    reg.handler = [doc](CCmdTarget* pTarget) { doc(pTarget)->OnFileClose(); };
    RegisterCommandHandler(reg);

    reg.nID = 57603;
    reg.handler = [doc](CCmdTarget* pTarget) { doc(pTarget)->OnFileSave(); };
    RegisterCommandHandler(reg);

    reg.nID = 57604;
    reg.handler = [doc](CCmdTarget* pTarget) { doc(pTarget)->OnFileSaveAs(); };
    RegisterCommandHandler(reg);
}

// Shows the wait cursor for as long as the object lives, also when the scope is left by an
// exception. Instances nest, as when OpenDocumentFile calls OnOpenDocument, so each begin must be
// matched by one end.
CWaitCursor::CWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->EndWaitCursor();
}

} // namespace bv
