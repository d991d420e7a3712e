// Recognition start: the list of page images from the Begin Recognition
// dialog or from the queued image files (PDF files converted first), one
// pass over the pages for the largest trusted page size, the recognition
// job on the multi-worker progress dialog, and the proposed file name.
#include "IO/Document/ScoreDocumentCommands.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "View.h"
#include "Wnd.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

namespace bv {

namespace docrecog_detail {

// Launch bits cleared when recognition creates no document.
constexpr DWORD kLaunchRecognitionBits = 0xA033;
// Lists of this many pages and more are prepared behind a progress dialog.
constexpr int kPagesForProgress = 6;
constexpr UINT kWmCommand = 273;

RecognitionAppHooks& hooks()
{
    // Built on first use, so hooks can be registered even while other statics are still being
    // initialised. Until then each entry is an empty function, which callers must test before
    // calling.
    static RecognitionAppHooks s_hooks;
    return s_hooks;
}

std::vector<CString> queuedFiles()
{
    const auto& fn = hooks().queuedImageFiles;
    return fn ? fn() : std::vector<CString>();
}

void clearLaunchFlags(DWORD dwBits)
{
    const ScoreDocumentAppHooks& app = GetScoreDocumentAppHooks();
    // Clearing is a read followed by a write, so both hooks must be present or nothing changes.
    // Other bits survive: 0xA037 with the mask 0xA033 becomes 0x0004.
    if (app.getLaunchFlags && app.setLaunchFlags)
        app.setLaunchFlags(app.getLaunchFlags() & ~dwBits);
}

void report(const CString& strText)
{
    if (const auto& fn = hooks().report)
        fn(strText);
    else
        AfxMessageBox(strText.GetString(), MB_OK | MB_ICONEXCLAMATION);
}

void postMainWindowCommand(UINT nCommand)
{
    // A registered hook takes over completely; the message to the main window is only the
    // fallback, and without a main window the command is dropped.
    if (const auto& fn = hooks().postMainWindowCommand) {
        fn(nCommand);
        return;
    }
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(kWmCommand, nCommand);
}

CString toCString(const QString& text)
{
    // Translated text may hold characters outside ASCII, so it crosses into CString as UTF-8
    // bytes.
    return CString(text.toUtf8().constData());
}

// The text after the last "." of the path; empty without one.
CString extensionOf(const CString& strPath)
{
    const int nDot = strPath.ReverseFind('.');
    return nDot < 0 ? CString() : strPath.Mid(nDot + 1);
}

} // namespace docrecog_detail

RecognitionAppHooks SetRecognitionAppHooks(RecognitionAppHooks hooks)
{
    // The new hooks are moved into the same static object, so a reference obtained earlier from
    // GetRecognitionAppHooks sees the replacement at once. Keep the returned value to restore the
    // previous set.
    return std::exchange(docrecog_detail::hooks(), std::move(hooks));
}

const RecognitionAppHooks& GetRecognitionAppHooks()
{
    return docrecog_detail::hooks();
}

CString RecognisedScoreName(const CRecogList& list)
{
    const CRecogPage* pPage = list.FindFirstRealPage();
    if (!pPage)
        return CString(".enf");
    CString strName = pPage->GetPath();
    // ReverseFind gives -1 when nothing is found, so the maximum picks the last separator of
    // either kind. The folder goes first, so that a dot in a folder name cannot be taken for the
    // extension. "C:\scans\op.12.tif" becomes "op.12.tif", then "op.12", and the result is
    // "op.12.enf".
    const int nSlash = std::max(strName.ReverseFind('/'), strName.ReverseFind('\\'));
    if (nSlash >= 0)
        strName = strName.Mid(nSlash + 1);
    const int nDot = strName.ReverseFind('.');
    if (nDot >= 0)
        strName = strName.Left(nDot);
    return strName + ".enf";
}

bool AddQueuedImagesToRecognitionList(CBrevisto4Doc* pDoc, CRecogList* pList, IScoreProgress* pProgress)
{
    (void)pDoc;
    if (!pList)
        return false;
    const RecognitionAppHooks& h = docrecog_detail::hooks();
    // The group entry starts the score part of the queued files.
    pList->Append(kQueuedFilesGroup, 0, new CRecogList);
    const std::vector<CString> files = docrecog_detail::queuedFiles();
    // At least 1, so an empty queue does not open a range of zero steps.
    if (pProgress)
        pProgress->BeginSubRange(std::max<int>(1, static_cast<int>(files.size())));
    // Set only by real pages. The group entry appended above does not count, so a queue that
    // yields no page makes this method return false.
    bool bAdded = false;
    for (const CString& strPath : files) {
        CString strImage = strPath;
        if (docrecog_detail::extensionOf(strPath).CompareNoCase("pdf") == 0) {
            // The converter may choose another TIFF than the one proposed.
            CString strTiff = h.convertedPdfTiffPath ? h.convertedPdfTiffPath(strPath) : CString();
            // strTiff goes in as the proposed path and comes back as the one really used. A PDF
            // that cannot be converted is skipped, not fatal, but still takes its progress step so
            // that the steps match the number of files.
            if (strTiff.IsEmpty() || !h.convertPdfToTiff || !h.convertPdfToTiff(strPath, strTiff)) {
                if (pProgress)
                    pProgress->Step(1);
                continue;
            }
            strImage = strTiff;
        }
        // Without a counter the result is -1 and the loop below adds nothing, just as for a count
        // of 0. Pages are numbered from 1: a three-page TIFF gives entries 1, 2 and 3 with the
        // same path.
        const int nPages = h.countImageFilePages ? h.countImageFilePages(strImage) : -1;
        for (int nPage = 1; nPage <= nPages; ++nPage) {
            pList->Append(strImage, nPage);
            bAdded = true;
        }
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();
    return bAdded;
}

bool PrepareRecognitionPages(CBrevisto4Doc* pDoc, CRecogList* pList, IScoreProgress* pProgress)
{
    using namespace docrecog_detail;
    if (!pList)
        return false;
    if (pProgress)
        pProgress->BeginSubRange(2);
    // With an empty queue the list must already hold the pages chosen in the dialog, and this step
    // is passed over. A queue without a usable page ends the preparation.
    if (!queuedFiles().empty() && !AddQueuedImagesToRecognitionList(pDoc, pList, pProgress)) {
        if (pProgress)
            pProgress->EndSubRange();
        return false;
    }
    if (pProgress) {
        pProgress->Step(1);
        pProgress->BeginSubRange(std::max(1, pList->GetCount()));
    }
    for (int i = 0; i < pList->GetCount(); ++i) {
        // Only the page sizes: each worker loads its page when it takes it.
        const CRecogPage* pPage = pList->GetAt(i);
        if (pPage && !pPage->IsGroup())
            pList->NotePageSizeOf(*pPage);
        if (pProgress) {
            pProgress->Step(1);
            // Cancelling is noticed after each entry. Two ranges are open here, the page range
            // inside the outer one, so both must be closed before leaving.
            if (pProgress->IsCancelled()) {
                pProgress->EndSubRange();
                pProgress->EndSubRange();
                return false;
            }
        }
    }
    if (pProgress) {
        pProgress->EndSubRange();
        pProgress->EndSubRange();
        pProgress->Step(1);
    }
    return true;
}

bool RecognitionJob(IRecogWorkerProgress* pProgress, CBrevisto4Doc* pDoc)
{
    if (!pDoc)
        return false;
    auto* pScore = new CScore();
    pScore->SetDocument(pDoc);
    // The fresh score replaces the old one before recognition runs, so a failed run leaves the new
    // score in the document and the previous one is gone.
    delete pDoc->m_pScore;
    pDoc->m_pScore = pScore;
    // Reads the document's m_pRecogList, which must therefore be set before the job starts and
    // stay alive until it ends. Without a progress object a single worker is used.
    CRecogJob job(pScore, pDoc->m_pRecogList, pProgress ? pProgress->GetWorkerCount() : 1);
    if (!job.Run(pProgress))
        return false;
    job.AttachResults(pDoc->m_stats);
    return true;
}

CRecogList* CBrevisto4Doc::BuildRecognitionList()
{
    using namespace docrecog_detail;
    auto pList = std::make_unique<CRecogList>();
    // The dialog opens only when no files are queued; cancelling it frees the list through the
    // unique_ptr.
    if (queuedFiles().empty() && !RunRecognitionDialog(*pList))
        return nullptr;
    bool bPrepared = false;
    // A list of 5 pages is prepared directly, one of 6 behind the progress dialog.
    if (pList->CountPages() < kPagesForProgress) {
        bPrepared = PrepareRecognitionPages(this, pList.get(), nullptr);
    } else {
        // The job only borrows the list; pList keeps ownership until release() hands it to the
        // caller, which has to delete it.
        CRecogList* pRaw = pList.get();
        const CString strText = toCString(QCoreApplication::translate("CBrevisto4Doc", "Pre-processing image"));
        bPrepared = RunScoreProgressJob(strText, [this, pRaw](IScoreProgress* pProgress) {
            return PrepareRecognitionPages(this, pRaw, pProgress);
        });
    }
    if (!bPrepared)
        return nullptr;
    return pList.release();
}

int CBrevisto4Doc::StartRecognition()
{
    using namespace docrecog_detail;
    const RecognitionAppHooks& h = hooks();
    // Cleared before the dialog can run, so the check near the end sees only a request made during
    // this start.
    if (h.clearScanRequest)
        h.clearScanRequest();
    if (h.clearResolutionCorrection)
        h.clearResolutionCorrection();
    if (!IsRecognitionAvailable()) {
        report(toCString(
            QCoreApplication::translate("CBrevisto4Doc", "Recognition is not available in this build.")));
        clearLaunchFlags(kLaunchRecognitionBits);
        return 0;
    }
    m_pRecogList = BuildRecognitionList();
    if (!m_pRecogList) {
        clearLaunchFlags(kLaunchRecognitionBits);
        return 0;
    }

    BeginWaitCursor();
    const int nWorkers = std::max(1, QThread::idealThreadCount());
    // One entry is left out of the total. For queued files that is the group entry: 4 pages make 5
    // entries and a total of 4.
    const int nTotal = m_pRecogList->GetCount() - 1;
    const std::function<bool(IRecogWorkerProgress*)> job = [this](IRecogWorkerProgress* pProgress) {
        return RecognitionJob(pProgress, this);
    };
    // The list is deleted just below, so runWorkers must not return before the job has finished.
    bool bResult = h.runWorkers ? h.runWorkers(nWorkers, nTotal, job) : job(nullptr);

    // Taken now because the name comes from the list's first real page, and the list is about to
    // go.
    const CString strName = RecognisedScoreName(*m_pRecogList);
    delete m_pRecogList;
    m_pRecogList = nullptr;

    if (bResult) {
        POSITION pos = GetFirstViewPosition();
        CView* pView = pos ? GetNextView(pos) : nullptr;
        // A finished job still counts as failed when the document has no view or no score.
        if (!pView || !m_pScore) {
            bResult = false;
        } else {
            m_pScore->UpdateAllLayouts();
            CString strPath = m_pScore && GetGlobalApp() ? GetGlobalApp()->GetSettingString(kSettingScoreFolder)
                                                          : CString();
            // The separator is added only to a non-empty folder that lacks one; with no folder
            // set, the path is just the file name.
            if (!strPath.IsEmpty() && strPath.Right(1) != "/")
                strPath += "/";
            strPath += strName;
            // The recent-file list stays as it is.
            try {
                SetPathName(strPath.GetString(), FALSE);
            } catch (CException* pException) {
                // A name the file system cannot take: no document.
                pException->Delete();
                bResult = false;
            }
        }
    }
    if (!bResult) {
        clearLaunchFlags(kLaunchRecognitionBits);
        if (h.isScanRequested && h.isScanRequested())
            postMainWindowCommand(kCmdStartScanning);
    }
    // Every path after BeginWaitCursor, including the caught exception, falls through to here, so
    // the two calls stay paired. Keep early returns out of that stretch.
    EndWaitCursor();
    return bResult ? 1 : 0;
}

} // namespace bv
