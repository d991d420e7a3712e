/*
 * Runs a recognition job: workers take pages from a shared list, prepare and recognise them, and
 * leave one small score per page in the job's pool. Once all workers have ended well, the pool is
 * put into list order, merged into the document's score and finished. The job's lock guards the
 * list, the pool and the page counter; a worker holds it throughout its loop and lets it go only
 * while a page is loaded and prepared and while it is recognised. A page that reports a skew is
 * turned and recognised a second time before its worker takes another.
 */
#include "Recognition/RecogThread/RecogEngine.h"

#include "WinApp.h"
#include "ImageEditor/DibImage.h"
#include "Logging.h"
#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Job/RecogList.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/RecogThread/PageDriver.h"
#include "Recognition/RecogThread/PageTurn.h"
#include "Recognition/ocr/SvmTree.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>

namespace bv {

namespace recogengine_detail {

constexpr int kFetchMark = 4;
constexpr int kLowestTrustedDpi = 200;
constexpr double kFitWidth = 8.0;
constexpr double kFitHeight = 10.5;
constexpr double kLetterInches = 8.5;
constexpr double kDegreesPerRadian = 57.29577950560105;
constexpr int kAnswerCancel = 2;

std::atomic<int>& openWaitCursors()
{
    static std::atomic<int> s_count{0};
    return s_count;
}

std::mutex& correctionMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// Read and replaced only under correctionMutex. The callback runs with that mutex held, so it must
// not install a new callback itself.
std::function<void()>& correctionCallback()
{
    static std::function<void()> s_callback;
    return s_callback;
}

// Also false when there is no application object, as in a run without Qt's main loop.
bool onGuiThread()
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp && QThread::currentThread() == pApp->thread();
}

// The job's lock, released however the scope ends.
class JobLock
{
public:
    explicit JobLock(CRecogJobEngine& job) : m_job(job) { Lock(); }
    ~JobLock()
    {
        if (m_bHeld)
            m_job.Unlock();
    }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    void Lock()
    {
        m_job.Lock();
        m_bHeld = true;
    }
    // The flag is cleared first, so when an exception leaves the scope while the lock is let go,
    // the destructor does not unlock a second time.
    void Unlock()
    {
        m_bHeld = false;
        m_job.Unlock();
    }

private:
    CRecogJobEngine& m_job;
    bool m_bHeld = false;
};

// The job's lock let go for a scope (when asked) and taken again however
// the scope ends.
class JobUnlock
{
public:
    // With bLetGo the caller must hold the lock already, as the destructor takes it back.
    // ProcessPages relies on this: its own JobLock still counts the lock as held during the whole
    // fetch.
    JobUnlock(CRecogJobEngine& job, bool bLetGo) : m_job(job), m_bLetGo(bLetGo)
    {
        if (m_bLetGo)
            m_job.Unlock();
    }
    ~JobUnlock()
    {
        if (m_bLetGo)
            m_job.Lock();
    }
    JobUnlock(const JobUnlock&) = delete;
    JobUnlock& operator=(const JobUnlock&) = delete;

private:
    CRecogJobEngine& m_job;
    bool m_bLetGo;
};

// The file name after the last '/'.
CString fileNameOf(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

// The text can belong to the exception object, so callers use it at once, inside the catch block
// that keeps the exception alive.
const char* describe(std::exception_ptr pException)
{
    try {
        if (pException)
            std::rethrow_exception(pException);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "an exception";
}

} // namespace recogengine_detail

// ---- page preparation's arithmetic ---------------------------------------------------------

int CorrectedPageResolution(int nWidth, int nHeight, int nXPelsPerMeter, int nYPelsPerMeter)
{
    using namespace recogengine_detail;
    // The mean of both directions, rounded. An image of 2550 x 3300 pixels marked 72 dpi would be
    // 35.4 x 45.8 inches, which no longer counts as plausible and is corrected below. The answer 0
    // means that the stated resolution stays: it is missing, at least 200 dpi, or gives a page
    // narrower than 8.5 inches.
    const double dX = PelsPerMeterToDpi(nXPelsPerMeter);
    const double dY = PelsPerMeterToDpi(nYPelsPerMeter);
    const int nDpi = static_cast<int>((dX + dY) * 0.5 + 0.5);
    if (nDpi <= 0 || nDpi >= kLowestTrustedDpi || nWidth <= 0 || nHeight <= 0)
        return 0;
    const double dWidth = static_cast<double>(nWidth) / nDpi;
    if (dWidth < kLetterInches)
        return 0;
    const double dHeight = static_cast<double>(nHeight) / nDpi;
    // The stated dpi cancels out, leaving the smaller of width / 8 and height / 10.5 in pixels.
    // For 2550 x 3300 these are 318.75 and 314.28, so the answer is 314, and the page measures at
    // least 8 x 10.5 inches at that resolution.
    return static_cast<int>(nDpi * std::min(dWidth / kFitWidth, dHeight / kFitHeight));
}

int PaperSizeClass(double dWidth, double dHeight)
{
    // Only the longer side counts, so a page and its landscape form fall into the same class. The
    // limits are inclusive: 11 inches give 0, an A4 page of 11.69 gives 1, and 14 gives 2.
    const double dLonger = std::max(dWidth, dHeight);
    if (dLonger <= 11.0)
        return 0;
    if (dLonger <= 11.7)
        return 1;
    if (dLonger <= 14.0)
        return 2;
    return 3;
}

double SkewRotationDegrees(int nSkew)
{
    // The skew is a slope of one pixel in nSkew, so a smaller number is a steeper page: 57 gives
    // about -1.0 degree, 200 about -0.29. The sign is turned round to undo the slope. Zero stands
    // for a straight page and has to leave here, as 1.0 / 0 would end as a quarter turn.
    if (nSkew == 0)
        return 0.0;
    return -std::atan(1.0 / nSkew) * recogengine_detail::kDegreesPerRadian;
}

// ---- CRecogThread --------------------------------------------------------------------------

CRecogThread::CRecogThread(CRecogJobEngine* pJob, int nIndex)
    : m_pRecognizer(std::make_unique<CPageRecognizer>(this)), m_pJob(pJob), m_nIndex(nIndex)
{
}

CRecogThread::~CRecogThread() noexcept(false)
{
    // Released in the body, while the worker that the recognizer was given at construction still
    // has all its members.
    m_pRecognizer.reset();
}

// The thread's outermost frame: no exception of the page loop gets past it. WorkerEnded has to be
// reached after a failure too, since the job waits for one signal from each worker, and the result
// is stored before that signal because the job reads it afterwards.
void CRecogThread::Run()
{
    bool bSuccess = false;
    try {
        bSuccess = ProcessPages();
    } catch (...) {
        BV_LOG(ERROR) << "Recognition worker " << m_nIndex << " ended by "
                      << recogengine_detail::describe(std::current_exception());
        bSuccess = false;
    }
    m_bSuccess = bSuccess ? 1 : 0;
    if (m_pJob)
        m_pJob->WorkerEnded();
}

// Called without the job's lock. An exception costs only the page it came from: the recognizer is
// emptied, in a second guard because that may throw as well, and 0 is answered.
int CRecogThread::RecognizeGuarded(IScoreProgress* pProgress)
{
    try {
        return m_pRecognizer->RecognizePage(m_request, pProgress);
    } catch (...) {
        BV_LOG(ERROR) << "Recognition of page " << m_request.nPageNumber << " of \""
                      << m_request.strFileName.GetString() << "\" stopped by "
                      << recogengine_detail::describe(std::current_exception());
    }
    // What the page left in the recognizer goes; the page fails.
    try {
        AbandonPage(*m_pRecognizer);
    } catch (...) {
    }
    // The page may have reported a skew before it was stopped. Left standing, it would make
    // ProcessPages turn the page and try again instead of treating it as failed.
    m_request.nReportedSkew = 0;
    return 0;
}

// Each round of the loop is one attempt at one page. A page is fetched, or turned when bRetry is
// set, then recognised, and ends as done, to be retried, or failed. True is answered at the end of
// the list; false when the job is cancelled, when no page result can be made, or when the question
// after a failure is answered with cancel.
bool CRecogThread::ProcessPages()
{
    using namespace recogengine_detail;
    if (!m_pJob)
        return false;
    CRecogJobEngine& job = *m_pJob;
    JobLock lock(job);
    job.ResetWorkerProgress(m_nIndex);
    bool bResult = true;
    bool bRetry = false;
    for (;;) {
        bool bPrepared = true;
        // A cancelled job takes no further page.
        if (job.IsCancelled())
            return false;
        if (!bRetry) {
            const CRecogJobEngine::FetchResult fetched = job.FetchNextPage(m_request, *this, 0, true);
            if (fetched == CRecogJobEngine::kListEnd)
                return bResult;
            // A page whose preparation failed still gets a page result, so that the failure branch
            // below can end and drop it like that of any other failed page.
            bPrepared = fetched == CRecogJobEngine::kPageReady;
            m_pPageResult = job.TakePageResult(&m_pPageScore, m_nPageOrder);
            if (!m_pPageResult) {
                job.ReleasePageImages(m_request, *this);
                return false;
            }
            m_pPageResult->StartPart();
            m_pPageResult->SetNewPart(m_request.bNewPart != 0);
            if (m_request.bNewPart && !m_request.strPartName.IsEmpty() && m_pPageScore->GetPartCount() > 0)
                m_pPageScore->GetPart(0)->ApplyName(m_request.strPartName);
        } else {
            // On a retry the request and the page result of the first attempt are kept. The
            // reported skew is used here, before it is reset further down for the new attempt.
            bPrepared = job.RotateAndReloadPage(m_request, *this, m_request.nReportedSkew);
        }
        CString strLine;
        strLine.Format("%s, p. %i", fileNameOf(m_request.strFileName).GetString(), m_request.nPageNumber);
        job.SetWorkerText(m_nIndex, strLine);
        // RecognizePage looks for a skew only on a first attempt, so a page is turned once at
        // most.
        m_request.nFirstAttempt = bRetry ? 0 : 1;
        m_request.nReportedSkew = 0;

        int nRecognized = 0;
        if (bPrepared) {
            // Recognition is the long part, and the other workers need the lock to fetch and hand
            // in their pages. RecognizeGuarded turns exceptions into a failed page, so the lock is
            // normally taken again right after it.
            lock.Unlock();
            nRecognized = RecognizeGuarded(job.GetWorkerProgress(m_nIndex));
            lock.Lock();
        } else {
            BV_LOG(ERROR) << "Page " << m_request.nPageNumber << " of \"" << m_request.strFileName.GetString()
                          << "\" could not be prepared.";
        }

        if (nRecognized) {
            job.CountPageDone(m_nIndex);
            job.ReleasePageImages(m_request, *this);
            // The pool keeps the finished result and its score for the merge; the worker only
            // forgets its pointers to them.
            m_pPageResult->EndPart();
            m_pPageResult = nullptr;
            m_pPageScore = nullptr;
            bRetry = false;
            continue;
        }
        // Nothing is released here: the next round turns these same images and writes into this
        // same page result.
        if (bPrepared && m_request.nReportedSkew != 0 && !bRetry) {
            bRetry = true;
            continue;
        }
        BV_LOG(ERROR) << "Recognition of page " << m_request.nPageNumber << " failed.";
        m_pPageResult->EndPart();
        // Dropping the result removes the page's score with it, so a failed page never reaches the
        // merge, and both pointers are cleared at once.
        job.DropPageResult(m_pPageResult);
        m_pPageResult = nullptr;
        m_pPageScore = nullptr;
        job.ReleasePageImages(m_request, *this);
        m_pRecognizer->ResetPage();
        bRetry = false;
        CString strText;
        CString strCaption;
        strText.LoadString(kStrRecognitionFailedFor);
        strText += strLine;
        strCaption.LoadString(kStrRecognitionWarning);
        // The cancel test comes first, so a job that is already cancelled asks nothing more. The
        // question is put with the job's lock held, so failures in two workers are asked about one
        // after the other.
        if (job.IsCancelled() || job.AskAfterFailure(strText, strCaption) == kAnswerCancel) {
            job.CancelAll();
            return false;
        }
        // A failed page that the user lets pass does not fail the job; the worker still ends with
        // true at the end of the list.
        bResult = true;
    }
}

// ---- CRecogJobEngine -----------------------------------------------------------------------

CRecogJobEngine::PoolEntry::~PoolEntry()
{
    // The page result works on its score: it goes first.
    pResult.reset();
    pScore.reset();
}

CRecogJobEngine::CRecogJobEngine(CScore* pScore, CRecogList* pList, int nWorkers, void* pContext)
    : m_pScore(pScore), m_pList(pList), m_pContext(pContext), m_nWorkers(std::max(1, nWorkers))
{
}

CRecogJobEngine::~CRecogJobEngine()
{
    m_pool.clear();
}

void CRecogJobEngine::WorkerEnded()
{
    if (m_pSemaphore)
        m_pSemaphore->Unlock();
}

int CRecogJobEngine::OpenWaitCursors()
{
    return recogengine_detail::openWaitCursors().load();
}

// Works in three stages: the workers, the merge, the finishing. If any worker fails, the merge is
// skipped and no page score enters the document's score.
bool CRecogJobEngine::Run(IRecogWorkerProgress* pProgress)
{
    using namespace recogengine_detail;
    if (!m_pList || !m_pScore)
        return false;
    m_pProgress = pProgress;
    m_pList->Rewind();
    if (pProgress)
        pProgress->SetTextId(kStrRecognitionRunning);

    bool bAll = true;
    if (!pProgress) {
        // No dialog: one worker on this thread.
        CRecogThread worker(this, 0);
        worker.Run();
        bAll = worker.m_bSuccess != 0;
    } else {
        // Never more workers than the progress display has places: 4 wanted and 2 shown run as 2.
        // The inner max keeps the bounds of the clamp in order if the display answers 0.
        const int nWorkers = std::clamp(m_nWorkers, 1, std::max(1, pProgress->GetWorkerCount()));
        m_pSemaphore = std::make_unique<CSemaphore>(0, nWorkers);
        std::vector<std::unique_ptr<CRecogThread>> workers;
        for (int i = 0; i < nWorkers; ++i) {
            workers.push_back(std::make_unique<CRecogThread>(this, i));
            try {
                workers.back()->Start();
            } catch (...) {
                BV_LOG(ERROR) << "Recognition worker " << i << " could not be started.";
                // A worker that never started would never signal, so it leaves the vector before
                // the wait below counts its entries. The workers already running see the cancel
                // before they take another page.
                workers.pop_back();
                bAll = false;
                CancelAll();
                break;
            }
        }
        // The glyph models and the nets' weights are shared by every worker
        // and are checked and laid out when first asked for: this thread,
        // which only waits from here on, does it while the workers prepare
        // their first pages, so that they do not wait for one another.
        try {
            SvmModelSet::BuiltIn();
        } catch (const std::exception&) {
            // A worker that asks for them meets the same fault and reports it.
        }
        try {
            noveral::Noveral nets;
            nets.LoadNets();
        } catch (const std::exception&) {
            // As above: each worker loads its own nets and reports a fault.
        }
        // One count per running worker, in whatever order they end.
        for (size_t i = 0; i < workers.size(); ++i)
            m_pSemaphore->Lock();
        // Deleting a worker joins its thread.
        for (auto& pWorker : workers) {
            // The result is read before the worker is deleted. Every worker is deleted, even after
            // an earlier one has already made bAll false.
            bAll = bAll && pWorker->m_bSuccess != 0;
            pWorker.reset();
        }
        // Removed only after the threads are joined, since a worker may still be inside
        // WorkerEnded when its count arrives here.
        m_pSemaphore.reset();
    }
    if (!bAll)
        return false;
    if (!MergePageResults())
        return false;
    if (pProgress) {
        pProgress->BeginFinishing();
        pProgress->SetTextId(kStrRecognitionFinishing);
    }
    FinishScore(pProgress ? pProgress->GetWorker(0) : nullptr);
    return true;
}

// Expects the job's lock when bLoadUnlocked is set, as it lets the lock go while loading and
// preparing. Group entries and unreadable pages are stepped over in the loop; what a group says
// about the part is kept in locals and handed to the next readable page.
CRecogJobEngine::FetchResult CRecogJobEngine::FetchNextPage(RecogPageRequest& request, CRecogThread& worker,
                                                            int bNewPart, bool bLoadUnlocked)
{
    CString strPartName;
    for (;;) {
        // A fresh request in each round, so nothing of a page that was passed over stays in it;
        // the new-part mark and the part's name are put back from the locals.
        request = RecogPageRequest{};
        request.bNewPart = bNewPart ? 1 : 0;
        request.strPartName = strPartName;
        request.nOcr = GetAppSettingBool(kSettingRecogniseText) ? 1 : 0;
        request.nTuplets = GetAppSettingBool(kSettingRecogniseTuplets) ? 1 : 0;
        request.nFirstAttempt = 1;
        request.nReportedSkew = 0;
        request.nFetchMark = recogengine_detail::kFetchMark;
        CRecogPage* pPage = m_pList ? m_pList->GetNextPage() : nullptr;
        if (!pPage)
            return kListEnd;
        if (pPage->IsGroup()) {
            bNewPart = 1;
            strPartName = pPage->GetPartName();
            continue;
        }
        // The page is this worker's now: the others may go on meanwhile;
        // its result still merges in list order.
        worker.m_nPageOrder = m_nPagesTaken++;
        bool bUsable = false;
        bool bPrepared = false;
        {
            const recogengine_detail::JobUnlock unlocked(*this, bLoadUnlocked);
            bUsable = pPage->HasImages() || pPage->LoadImages(1);
            if (bUsable) {
                request.pPage = pPage;
                request.strFileName = pPage->GetPath();
                bPrepared = PreparePage(request, worker);
            }
        }
        if (!bUsable) {
            // A page that cannot be read is passed over.
            BV_LOG(ERROR) << "Page " << pPage->GetPageNumber() << " of \"" << pPage->GetPath().GetString()
                          << "\" cannot be loaded and is passed over.";
            // The next page that can be read is marked as the start of a part, under the name of
            // the last group met in this call. The order number of the lost page stays unused,
            // which does no harm because the merge only compares the numbers.
            bNewPart = 1;
            continue;
        }
        return bPrepared ? kPageReady : kPrepareFailed;
    }
}

// Hands the page's images to the request and to the worker, and works out resolution and paper
// format. It runs once after loading and again after a turn, so whatever it sets has to bear being
// set twice.
bool CRecogJobEngine::PreparePage(RecogPageRequest& request, CRecogThread& worker)
{
    using namespace recogengine_detail;
    CRecogPage* pPage = request.pPage;
    if (!pPage)
        return false;
    try {
        if (!pPage->IsGroup() && !pPage->LoadImages(1))
            return false;
        CGear& bilevel = pPage->GetBilevel();
        CGear& gray = pPage->GetGray();
        if (!bilevel.image || !gray.image)
            return false;
        InvertImage(gray.image);
        request.ocrImages.bilevel = bilevel.GetImageHeader();
        request.ocrImages.gray = gray.image;
        request.ocrImages.pix = pPage->GetTesseractCopy() ? pPage->GetTesseractCopy()->Get() : nullptr;
        worker.m_pBilevel = request.ocrImages.bilevel;
        worker.m_pGray = request.ocrImages.gray;
        worker.m_pPix = request.ocrImages.pix;
        request.nPageNumber = pPage->GetPageNumber();

        BITMAPINFOHEADER* pHeader = bilevel.GetImageHeader();
        const int nCorrected = CorrectedPageResolution(GetImageWidth(bilevel.image), GetImageHeight(bilevel.image),
                                                       pHeader->biXPelsPerMeter, pHeader->biYPelsPerMeter);
        // The corrected value goes into the images themselves, because RecognizePage takes its
        // resolution from the bilevel header. Both images get it, so that they keep agreeing on
        // the page's size.
        if (nCorrected > 0) {
            const int nPelsPerMeter = DpiToPelsPerMeter(nCorrected);
            SetImageXPelsPerMeter(bilevel.image, nPelsPerMeter);
            SetImageYPelsPerMeter(bilevel.image, nPelsPerMeter);
            SetImageXPelsPerMeter(gray.image, nPelsPerMeter);
            SetImageYPelsPerMeter(gray.image, nPelsPerMeter);
            // Pages are prepared side by side: the callback runs under its lock.
            std::lock_guard<std::mutex> guard(correctionMutex());
            if (correctionCallback())
                correctionCallback()();
        }

        const double dWidth = m_pList ? m_pList->GetLargestWidth() : 0.0;
        const double dHeight = m_pList ? m_pList->GetLargestHeight() : 0.0;
        request.dPageWidth = dWidth;
        request.dPageHeight = dHeight;
        // Format and paper class come from the largest page noted in the list, not from this page.
        // A square size counts as portrait, and so does 0 x 0 when no size is known.
        request.nLandscape = dWidth > dHeight ? 1 : 0;
        request.nPaperSize = static_cast<std::int16_t>(PaperSizeClass(dWidth, dHeight));
    } catch (...) {
        BV_LOG(ERROR) << "Preparing page " << pPage->GetPageNumber() << " of \"" << pPage->GetPath().GetString()
                      << "\" stopped by " << describe(std::current_exception());
        return false;
    }
    // Raised only once nothing more can fail here, so a failed preparation raises no cursor of its
    // own.
    RaiseWaitCursor(worker);
    return true;
}

// Turns both images by the angle that undoes the skew, renews the text engine's copy and prepares
// the page again. False makes ProcessPages treat the page as failed.
bool CRecogJobEngine::RotateAndReloadPage(RecogPageRequest& request, CRecogThread& worker, int nSkew)
{
    CRecogPage* pPage = request.pPage;
    if (!pPage)
        return false;
    try {
        const double dAngle = SkewRotationDegrees(nSkew);
        // Interpolated, so thin barlines and stems come back straight; the
        // shears stay for depths the interpolation does not take.
        for (CGear* pGear : {&pPage->GetBilevel(), &pPage->GetGray()}) {
            DibImage* pTarget = pGear->target ? *pGear->target : nullptr;
            if (TurnPageImage(pTarget, dAngle)) {
                // TurnPageImage changes the pixels only, so what the gear derives from them is
                // brought up to date here.
                pGear->UpdateDisplayRect();
                pGear->MakePreview();
            } else {
                pGear->Rotate(dAngle);
            }
        }
        // The text engine reads the turned page as well.
        pPage->SetTesseractCopy(std::make_unique<BVPix>(BVPix::FromBilevel(pPage->GetBilevel().image)));
    } catch (...) {
        BV_LOG(ERROR) << "Turning page " << pPage->GetPageNumber() << " stopped by "
                      << recogengine_detail::describe(std::current_exception());
        return false;
    }
    // PreparePage writes the entry's page number into the request; the number that the first
    // attempt ran under is put back.
    const int nPage = request.nPageNumber;
    const bool bPrepared = PreparePage(request, worker);
    request.nPageNumber = nPage;
    return bPrepared;
}

// A job without a progress object cannot be cancelled: this stays false, and CancelAll does
// nothing.
bool CRecogJobEngine::IsCancelled() const
{
    return m_pProgress && m_pProgress->IsCancelled();
}

void CRecogJobEngine::CancelAll()
{
    if (m_pProgress)
        m_pProgress->CancelAll();
}

void CRecogJobEngine::ResetWorkerProgress(int nIndex)
{
    if (m_pProgress)
        m_pProgress->ResetWorker(nIndex);
}

void CRecogJobEngine::SetWorkerText(int nIndex, const CString& strText)
{
    if (m_pProgress)
        m_pProgress->SetWorkerText(nIndex, strText);
}

IScoreProgress* CRecogJobEngine::GetWorkerProgress(int nIndex)
{
    return m_pProgress ? m_pProgress->GetWorker(nIndex) : nullptr;
}

// Counts for the job as a whole, whichever worker it was. ProcessPages calls it for recognised
// pages only, so a failed page does not advance the count.
void CRecogJobEngine::CountPageDone(int nIndex)
{
    (void)nIndex;
    if (m_pProgress)
        m_pProgress->UnitDone();
}

void CRecogJobEngine::RaiseWaitCursor(CRecogThread& worker)
{
    // Once per page, and only where the cursor lives.
    if (worker.m_bWaitCursor || !recogengine_detail::onGuiThread())
        return;
    worker.m_bWaitCursor = true;
    ++recogengine_detail::openWaitCursors();
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
}

// Acts only when RaiseWaitCursor has set the worker's flag, so the application's wait count goes
// up and down in pairs.
void CRecogJobEngine::LowerWaitCursor(CRecogThread& worker)
{
    if (!worker.m_bWaitCursor)
        return;
    worker.m_bWaitCursor = false;
    --recogengine_detail::openWaitCursors();
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}

void CRecogJobEngine::ReleasePageImages(RecogPageRequest& request, CRecogThread& worker)
{
    if (request.pPage)
        request.pPage->ReleaseImages();
    // The request and the worker hold bare pointers to the images released above, so all of them
    // are cleared together. The entry's pointer goes last, as it is needed for the release.
    request.ocrImages = OcrPageImages{};
    worker.m_pBilevel = nullptr;
    worker.m_pGray = nullptr;
    worker.m_pPix = nullptr;
    LowerWaitCursor(worker);
    request.pPage = nullptr;
}

// The pool owns the result and its score; the caller borrows both until DropPageResult or the end
// of the job. The pool holds pointers to its entries, so borrowed ones stay valid while it grows.
// A negative nOrder takes the next free number. Null is answered, and nothing is added, when
// either object cannot be made.
CRecogPageResult* CRecogJobEngine::TakePageResult(CScore** ppPageScore, int nOrder)
{
    auto pEntry = std::make_unique<PoolEntry>();
    pEntry->nOrder = nOrder >= 0 ? nOrder : m_nPagesTaken++;
    try {
        pEntry->pScore = std::make_unique<CScore>();
        pEntry->pScore->SetDocument(m_pScore->GetDocument());
        // Workers never share a counter; the merge numbers everything
        // from the document's.
        pEntry->pScore->UseOwnIdCounter(0);
        pEntry->pResult = std::make_unique<CRecogPageResult>(pEntry->pScore.get(), m_pContext);
    } catch (...) {
        BV_LOG(ERROR) << "A page result could not be made: " << recogengine_detail::describe(std::current_exception());
        return nullptr;
    }
    CRecogPageResult* pResult = pEntry->pResult.get();
    if (ppPageScore)
        *ppPageScore = pEntry->pScore.get();
    m_pool.push_back(std::move(pEntry));
    return pResult;
}

void CRecogJobEngine::DropPageResult(CRecogPageResult* pResult)
{
    const auto it = std::find_if(m_pool.begin(), m_pool.end(),
                                 [pResult](const std::unique_ptr<PoolEntry>& p) { return p->pResult.get() == pResult; });
    // A result that is not in the pool is ignored.
    if (it != m_pool.end())
        m_pool.erase(it);
}

CRecogPageResult* CRecogJobEngine::PageResultAt(int n) const
{
    return n >= 0 && n < PageResultCount() ? m_pool[static_cast<size_t>(n)]->pResult.get() : nullptr;
}

bool CRecogJobEngine::MergePageResults()
{
    // If no page was recognised there is nothing to merge, and the whole job counts as failed,
    // even when the user let each failure pass.
    if (m_pool.empty())
        return false;
    const bool bTop = GetAppSettingInt(kSettingPartLinking) == 0;
    // Workers hand their results back as their pages end: list order first.
    std::stable_sort(m_pool.begin(), m_pool.end(),
                     [](const std::unique_ptr<PoolEntry>& a, const std::unique_ptr<PoolEntry>& b) {
                         return a->nOrder < b->nOrder;
                     });
    for (const auto& pEntry : m_pool)
        m_pScore->MergeRecognizedPart(pEntry->pScore.get(), pEntry->pResult->IsNewPart(), bTop);
    // Every object takes a number of the document's: a measure's own
    // gathering lists its chunks only, so the measures are added, else they
    // keep their page's numbers and a saved score repeats ids.
    EnfObjectList objects;
    m_pScore->Gather(objects);
    for (int p = 0; p < m_pScore->GetPartCount(); ++p) {
        CSystemManager* pManager = m_pScore->GetPart(p)->GetManager();
        for (int s = 0; pManager && s < pManager->GetStaffCount(); ++s) {
            CStaff* pStaff = pManager->GetStaff(s);
            for (int m = 0; pStaff && m < pStaff->GetMeasureCount(); ++m) {
                if (CMeasure* pMeasure = pStaff->GetMeasure(m))
                    objects.Add(pMeasure);
            }
        }
    }
    if (UINT* pCounter = m_pScore->GetIdCounter()) {
        // The page scores each counted from 0, so their ids repeat from page to page until this
        // renumbering. The counter is written back so that objects made later carry on after the
        // last number given.
        std::uint32_t nCounter = *pCounter;
        objects.Renumber(nCounter);
        *pCounter = nCounter;
    }
    return true;
}

// The finishing passes run inside one transaction that draws ids from the score's own counter, so
// it has to follow the renumbering of the merge. Repagination waits until the transaction has
// ended.
void CRecogJobEngine::FinishScore(IScoreProgress* pProgress)
{
    EditTransaction transaction(m_pScore->GetDocument(), nullptr, m_pScore->GetIdCounter());
    transaction.SetScore(m_pScore);
    transaction.Begin(0);
    m_pScore->SetParam(&transaction, 0, 1);
    if (pProgress)
        pProgress->BeginSubRange(1);
    m_pScore->FinishRecognition(pProgress);
    if (pProgress) {
        pProgress->Step(1);
        pProgress->EndSubRange();
    }
    m_pScore->TidyOssiaStaves(&transaction);
    transaction.End();
    m_pScore->Repaginate(nullptr);
}

int CRecogJobEngine::AskAfterFailure(const CString& strText, const CString& strCaption)
{
    // Without a dialog nobody is asked: the job goes on.
    return m_pProgress ? m_pProgress->Ask(strText, strCaption) : 1;
}

// Adds up the pages still in the pool; dropped pages do not count. For the extremes, equal values
// add their counts and keep the page noted first: 3 staves twice and then 3 once give 3 with a
// count of 3, while a later page with 2 replaces value, count and page.
void CRecogJobEngine::AttachResults(RecogSummary& summary)
{
    summary = RecogSummary{};
    for (const auto& pEntry : m_pool) {
        const CRecogPageResult::Statistics& s = pEntry->pResult->GetStatistics();
        summary.nSystems += s.systemsAdded;
        summary.nPages += s.pagesFinished;
        if (s.minStaves < summary.nSmallestParts) {
            summary.nSmallestParts = s.minStaves;
            summary.nSmallestCount = s.minStavesCount;
            summary.nSmallestPage = s.minStavesPage;
        } else if (s.minStaves == summary.nSmallestParts) {
            summary.nSmallestCount += s.minStavesCount;
        }
        if (s.maxStaves > summary.nLargestParts) {
            summary.nLargestParts = s.maxStaves;
            summary.nLargestCount = s.maxStavesCount;
            summary.nLargestPage = s.maxStavesPage;
        } else if (s.maxStaves == summary.nLargestParts) {
            summary.nLargestCount += s.maxStavesCount;
        }
    }
}

bool RunUnattendedRecognition(int nWorkers, const std::function<bool(IRecogWorkerProgress*)>& job)
{
    if (!job)
        return false;
    // The progress object lives only for this call, so the job must be finished with it when it
    // returns.
    CUnattendedWorkerProgress progress(nWorkers);
    return job(&progress);
}

void RegisterRecognitionSettings(IPropertiesOwner& owner)
{
    owner.RegisterInt(513, false, 0);
    owner.RegisterInt(525, false, 1);
    owner.RegisterInt(8359, false, 0);
    owner.RegisterBool(kSettingRecogniseText, false, false);
    owner.RegisterBool(8391, false, false);
    owner.RegisterBool(kSettingRecogniseTuplets, false, true);
    owner.RegisterBool(533, false, true);
    owner.RegisterBool(547, false, false);
    owner.RegisterBool(522, false, false);
    owner.RegisterBool(520, false, false);
    owner.RegisterBool(523, false, false);
    owner.RegisterInt(kSettingPartLinking, false, 0);
    // The same number as kSettingRecogniseOssias, which RecognizePage asks for before its ossia
    // pass.
    owner.RegisterBool(529, false, false);
}

void InstallRecognitionEngine(std::function<void()> onResolutionCorrected)
{
    {
        // The same mutex that PreparePage holds while it calls the callback, so a page being
        // prepared never meets a half-replaced one. An empty function switches the notice off.
        std::lock_guard<std::mutex> guard(recogengine_detail::correctionMutex());
        recogengine_detail::correctionCallback() = std::move(onResolutionCorrected);
    }
    SetRecogJobEngineFactory([](CScore* pScore, CRecogList* pList, int nWorkers) -> std::unique_ptr<IRecogJobEngine> {
        return std::make_unique<CRecogJobEngine>(pScore, pList, nWorkers);
    });
}

} // namespace bv
