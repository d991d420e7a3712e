// The recognition job and the Begin Recognition dialog as the score document
// starts them. Both belong to the recognition driver, which registers its
// job engine and its dialog here; until it does, recognition is not
// available (IsRecognitionAvailable answers false and a job fails).
#pragma once

#include "AfxString.h"

#include <climits>
#include <functional>
#include <memory>

namespace bv {

class CRecogList;
class CScore;
class IScoreProgress;

// The summary a finished job hands to its document, in this order.
struct RecogSummary
{
    int nSystems = 0;
    int nPages = 0;
    int nLargestParts = 0;
    int nLargestCount = 0;
    int nLargestPage = 0;
    int nSmallestParts = INT_MAX;
    int nSmallestCount = 0;
    int nSmallestPage = 0;
};

// The multi-worker progress dialog a job runs on.
class IRecogWorkerProgress
{
public:
    virtual ~IRecogWorkerProgress() = default;
    virtual int GetWorkerCount() const = 0;
    // The progress slot of one worker; null out of range.
    virtual IScoreProgress* GetWorker(int nIndex) = 0;
    virtual void SetWorkerText(int nIndex, const CString& strText) = 0;
    // One unit of the dialog's total is done.
    virtual void UnitDone() = 0;
    virtual bool IsCancelled() const = 0;
    // Raises the cancel flag of every worker and of the dialog.
    virtual void CancelAll() = 0;
    // The worker's line starts again: no text, position 0.
    virtual void ResetWorker(int nIndex) = 0;
    // The dialog's text from a resource string.
    virtual void SetTextId(UINT nID) = 0;
    // The finishing phase: no unit done of a total of 1, the clock started
    // again, worker 0's line reset.
    virtual void BeginFinishing() = 0;
    // An OK/Cancel question shown on the GUI thread while the caller waits:
    // 1 OK, 2 Cancel, 0 when no box could be shown.
    virtual int Ask(const CString& strText, const CString& strCaption) = 0;
};

// What the driver runs for one job.
class IRecogJobEngine
{
public:
    virtual ~IRecogJobEngine() = default;
    virtual bool Run(IRecogWorkerProgress* pProgress) = 0;
    virtual void AttachResults(RecogSummary& summary) = 0;
};

using RecogJobEngineFactory =
    std::function<std::unique_ptr<IRecogJobEngine>(CScore* pScore, CRecogList* pList, int nWorkers)>;
// Returns the factory it replaces; an empty one means: no recognition.
RecogJobEngineFactory SetRecogJobEngineFactory(RecogJobEngineFactory factory);

// A job over a score and a list of pages with a number of workers.
class CRecogJob
{
public:
    CRecogJob(CScore* pScore, CRecogList* pList, int nWorkers);
    ~CRecogJob();
    CRecogJob(const CRecogJob&) = delete;
    CRecogJob& operator=(const CRecogJob&) = delete;

    // False without a registered engine.
    bool Run(IRecogWorkerProgress* pProgress);
    // Fills the summary from the page results; nothing without an engine.
    void AttachResults(RecogSummary& summary);

private:
    std::unique_ptr<IRecogJobEngine> m_pEngine;
};

// The Begin Recognition dialog: fills the list; false for Cancel.
using RecognitionDialog = std::function<bool(CRecogList& list)>;
RecognitionDialog SetRecognitionDialog(RecognitionDialog dialog);
// Runs the registered dialog; false (Cancel) without one.
bool RunRecognitionDialog(CRecogList& list);

// A job engine is registered.
bool IsRecognitionAvailable();
// The engine and the dialog, which this layer calls up to, are both
// registered: the program's start-up check.
bool RecognitionUpCallsSet();

} // namespace bv
