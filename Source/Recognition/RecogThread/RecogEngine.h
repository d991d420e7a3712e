// The engine of a recognition job: one worker thread per slot of the
// progress dialog takes the next page of the list under the job's lock,
// loads and recognises it without the lock with a page recognizer of its
// own into a page result of its own, and hands the result back; when every
// worker has ended well the page results are merged into the document's
// score in list order and the score is finished.
#pragma once

#include "Recognition/Job/RecogJob.h"
#include "Recognition/ocr/TextOcr.h"
#include "Threads/MacThread.h"
#include "Threads/SyncObjects.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Pix;

namespace bv {

class CPageRecognizer;
class CRecogJobEngine;
class IPropertiesOwner;
class CRecogList;
class CRecogPage;
class CRecogPageResult;
class CScore;
class IScoreProgress;

// Resource strings of the job.
constexpr UINT kStrRecognitionRunning = 258;
constexpr UINT kStrRecognitionFinishing = 272;
constexpr UINT kStrRecognitionFailedFor = 24596;
constexpr UINT kStrRecognitionWarning = 24597;
// Settings the job reads.
constexpr UINT kSettingRecogniseText = 515;
constexpr UINT kSettingRecogniseTuplets = 517;
constexpr UINT kSettingPartLinking = 524;

// One worker: its page in work, its page recognizer and its page result.
class CRecogThread : public CMacThread
{
public:
    // A null job gives a worker whose page recognizer the page driver can
    // run on alone.
    CRecogThread(CRecogJobEngine* pJob, int nIndex);
    ~CRecogThread() noexcept(false) override;

    void Run() override;
    // The worker loop: true when every page it took ended well or was
    // passed over by the user.
    bool ProcessPages();

    CPageRecognizer& Recognizer() { return *m_pRecognizer; }
    int GetIndex() const { return m_nIndex; }

    // The page in work (borrowed from its list entry).
    const BITMAPINFOHEADER* m_pBilevel = nullptr;
    const DibImage* m_pGray = nullptr;
    Pix* m_pPix = nullptr;
    // The page result in work and its private score; null between pages.
    CScore* m_pPageScore = nullptr;
    CRecogPageResult* m_pPageResult = nullptr;
    std::uint8_t m_bSuccess = 0;
    RecogPageRequest m_request;
    // Page preparation raised the wait cursor for the page in work.
    bool m_bWaitCursor = false;
    // Place of the page in work among the pages taken, in list order.
    int m_nPageOrder = -1;

private:
    // Recognises the page of the request; anything thrown fails the page.
    int RecognizeGuarded(IScoreProgress* pProgress);

    std::unique_ptr<CPageRecognizer> m_pRecognizer;
    CRecogJobEngine* m_pJob = nullptr;
    int m_nIndex = 0;
};

class CRecogJobEngine : public IRecogJobEngine
{
public:
    // nWorkers threads while a progress dialog runs the job; without one a
    // single worker runs on the calling thread.
    CRecogJobEngine(CScore* pScore, CRecogList* pList, int nWorkers, void* pContext = nullptr);
    ~CRecogJobEngine() override;
    CRecogJobEngine(const CRecogJobEngine&) = delete;
    CRecogJobEngine& operator=(const CRecogJobEngine&) = delete;

    bool Run(IRecogWorkerProgress* pProgress) override;
    void AttachResults(RecogSummary& summary) override;

    // What FetchNextPage found.
    enum FetchResult
    {
        kListEnd,
        kPageReady,
        kPrepareFailed,
    };
    // The caller holds the lock (once); with bLoadUnlocked it is let go
    // while the taken page is loaded and prepared.
    FetchResult FetchNextPage(RecogPageRequest& request, CRecogThread& worker, int bNewPart,
                              bool bLoadUnlocked = false);
    bool PreparePage(RecogPageRequest& request, CRecogThread& worker);
    bool RotateAndReloadPage(RecogPageRequest& request, CRecogThread& worker, int nSkew);
    bool IsCancelled() const;
    void ResetWorkerProgress(int nIndex);
    void SetWorkerText(int nIndex, const CString& strText);
    IScoreProgress* GetWorkerProgress(int nIndex);
    void CountPageDone(int nIndex);
    // Frees the images of the request's page and lowers the wait cursor
    // its preparation raised.
    void ReleasePageImages(RecogPageRequest& request, CRecogThread& worker);
    // nOrder: the page's place in list order (the worker's m_nPageOrder);
    // without one the result comes after every page taken so far.
    CRecogPageResult* TakePageResult(CScore** ppPageScore, int nOrder = -1);
    void DropPageResult(CRecogPageResult* pResult);
    bool MergePageResults();
    void FinishScore(IScoreProgress* pProgress);
    // The failure question: 1 go on, 2 cancel. Without a dialog the job
    // goes on.
    int AskAfterFailure(const CString& strText, const CString& strCaption);
    void CancelAll();
    // A worker thread's last call: the semaphore counts it.
    void WorkerEnded();

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    int PageResultCount() const { return static_cast<int>(m_pool.size()); }
    CRecogPageResult* PageResultAt(int n) const;
    int GetWorkerCount() const { return m_nWorkers; }

    // Wait cursors raised by page preparation and not lowered yet, over
    // all jobs (GUI thread only).
    static int OpenWaitCursors();

private:
    struct PoolEntry
    {
        std::unique_ptr<CScore> pScore;
        std::unique_ptr<CRecogPageResult> pResult;
        int nOrder = 0;
        ~PoolEntry();
    };
    void RaiseWaitCursor(CRecogThread& worker);
    void LowerWaitCursor(CRecogThread& worker);

    CScore* m_pScore = nullptr;
    CRecogList* m_pList = nullptr;
    void* m_pContext = nullptr;
    int m_nWorkers = 1;
    // Pages taken from the list so far.
    int m_nPagesTaken = 0;
    IRecogWorkerProgress* m_pProgress = nullptr;
    std::unique_ptr<CSemaphore> m_pSemaphore;
    CCriticalSection m_lock;
    std::vector<std::unique_ptr<PoolEntry>> m_pool;
};

// The worker slots of a job that runs without a dialog (command-line tools,
// benchmarks): no progress lines, a failed page is passed over, CancelAll
// stops the workers at their next page.
class CUnattendedWorkerProgress : public IRecogWorkerProgress
{
public:
    explicit CUnattendedWorkerProgress(int nWorkers) : m_nWorkers(std::max(1, nWorkers)) {}
    int GetWorkerCount() const override { return m_nWorkers; }
    IScoreProgress* GetWorker(int) override { return nullptr; }
    void SetWorkerText(int, const CString&) override {}
    void UnitDone() override {}
    bool IsCancelled() const override { return m_bCancelled.load(); }
    void CancelAll() override { m_bCancelled = true; }
    void ResetWorker(int) override {}
    void SetTextId(UINT) override {}
    void BeginFinishing() override {}
    int Ask(const CString&, const CString&) override { return 1; }

private:
    int m_nWorkers;
    std::atomic<bool> m_bCancelled{false};
};

// Runs a document's recognition job on nWorkers threads without a dialog;
// fits the document's runWorkers hook.
bool RunUnattendedRecognition(int nWorkers, const std::function<bool(IRecogWorkerProgress*)>& job);

// The recognition options with their defaults, none kept in the profile
// (every run starts from them): the program's settings and the summary
// program's register them alike.
void RegisterRecognitionSettings(IPropertiesOwner& owner);

// The program's recognition: registers the job engine with the job. The
// callback runs (on a worker, one call at a time) when a page's
// resolution was corrected.
void InstallRecognitionEngine(std::function<void()> onResolutionCorrected = {});

// Page preparation's arithmetic, for the job and its tests.
// The resolution of a page that does not fill 8 x 10.5 inches at a
// resolution below 200 dpi; 0 when it keeps its own.
int CorrectedPageResolution(int nWidth, int nHeight, int nXPelsPerMeter, int nYPelsPerMeter);
// 0 up to 11 inches, 1 up to 11.7, 2 up to 14, else 3.
int PaperSizeClass(double dWidth, double dHeight);
// The angle in degrees a page of that skew is turned by.
double SkewRotationDegrees(int nSkew);

} // namespace bv
