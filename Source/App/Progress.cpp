/*
 * Runs a long job on a worker thread while a modal dialog waits on the calling thread, and turns
 * the job's reports into one position. Run gives the thread a pointer back to its object; the
 * thread stores the result and then the done flag, and Run returns the result. A position is part
 * index times step plus base, and nested sub-ranges save and replace these three on a stack. The
 * multi-worker form adds reporting-only children whose positions are summed with the finished
 * units.
 */
#include "Progress.h"

#include "BVQtEvents.h"

#include <functional>

namespace bv {

bool CProgressInterface::s_bRunInline = false;

// ---------------------------------------------------------------------------
// Worker bodies. A job that throws (or is empty) still ends with result 0 and
// the done flag, so the dialog waiting for it closes.

void CMacProgressThread::Run()
{
    CProgressInterface* pOwner = m_pOwner;
    if (!pOwner)
        return;
    const bool bOk = RunGuarded(
        [pOwner] {
            if (!pOwner->m_job)
                throw std::bad_function_call();
            pOwner->m_nResult.store(pOwner->m_job(pOwner) ? 1 : 0);
        },
        "progress job");
    if (!bOk)
        pOwner->m_nResult.store(0);
    // The result is stored before the flag, because Run reads m_nResult as soon as it sees m_bDone
    // set.
    pOwner->m_bDone.store(true);
}

void CMProgressThread::Run()
{
    CMultithreadProgress* pOwner = m_pOwner;
    if (!pOwner)
        return;
    const bool bOk = RunGuarded(
        [pOwner] {
            // Calling a null function pointer would not raise an exception, so the test throws one
            // and takes the same path as a failing callback.
            if (!pOwner->m_pfnCallback)
                throw std::bad_function_call();
            // The callback's value is kept as it is, not reduced to 0 or 1 as for
            // CProgressInterface.
            pOwner->m_nResult.store(pOwner->m_pfnCallback(pOwner, pOwner->m_pUserData));
        },
        "multi-worker progress job");
    if (!bOk)
        pOwner->m_nResult.store(0);
    pOwner->m_bDone.store(true);
}

// ---------------------------------------------------------------------------
// CProgressInterface

CProgressInterface::CProgressInterface(const Job& job, bool bFlag)
    : CProgressDlg(nullptr), m_pThread(std::make_unique<CMacProgressThread>()), m_job(job), m_bFlag(bFlag)
{
    Reset();
}

CProgressInterface::CProgressInterface(Callback pfnCallback, void* pUserData, bool bFlag)
    : CProgressDlg(nullptr), m_pThread(std::make_unique<CMacProgressThread>()), m_bFlag(bFlag)
{
    // Without a callback (the children of a multi-worker job) the job stays
    // empty: such an object only reports.
    if (pfnCallback) {
        // pUserData is captured as a bare pointer, so what it points to must outlive the job.
        m_job = [pfnCallback, pUserData](CProgressInterface* pProgress) {
            return pfnCallback(pProgress, pUserData) != 0;
        };
    }
    Reset();
}

// Members are destroyed in reverse order of declaration, so without the explicit reset m_job and
// m_stack would go before the thread that uses them.
CProgressInterface::~CProgressInterface()
{
    // Join before anything the job may still reach goes away.
    m_pThread.reset();
}

int CProgressInterface::Run()
{
    if (!m_pThread)
        return m_nResult.load();
    m_pThread->m_pOwner = this;
    if (s_bRunInline) {
        m_pThread->Run();
        return m_nResult.load();
    }
    m_pThread->Start();
    DoModal();
    // The dialog normally ends only once the job is done; should it end
    // otherwise, wait for the worker rather than answer a result not yet set.
    if (!m_bDone.load())
        m_pThread.reset();
    return m_nResult.load();
}

// After BeginSubRange(4) from the start, the step is 0.25 and Step(1) gives 0.25. A nested
// BeginSubRange(2) then has base 0.25 and step 0.125, so its Step(1) gives 0.375.
double CProgressInterface::Publish()
{
    const double dPosition = m_nPartIndex * m_dStep + m_dBase;
    m_dWorkingPosition.store(dPosition);
    m_dPosition.store(dPosition);
    return dPosition;
}

void CProgressInterface::SetText(const CString& text)
{
    SetProgressMessage(text);
    Publish();
}

void CProgressInterface::SetTextId(UINT nID)
{
    CString text;
    if (!text.LoadString(nID))
        text.Empty();
    SetText(text);
}

void CProgressInterface::BeginSubRange(int nParts)
{
    if (nParts < 1)
        nParts = 1;
    m_stack.push_back({m_dWorkingPosition.load(), m_dStep, m_dBase, m_nPartCount, m_nPartIndex});
    m_nPartCount = nParts;
    m_dStep = m_dStep / nParts;
    m_dBase = m_dWorkingPosition.load();
    m_nPartIndex = 0;
    Publish();
}

void CProgressInterface::EndSubRange()
{
    if (m_stack.empty())
        return;
    // Only the working position goes back, not m_dPosition. The caller still has to Step in the
    // outer range to count the finished part.
    const SubRange entry = m_stack.back();
    m_stack.pop_back();
    m_dWorkingPosition.store(entry.dWorkingPosition);
    m_dStep = entry.dStep;
    m_dBase = entry.dBase;
    m_nPartCount = entry.nPartCount;
    m_nPartIndex = entry.nPartIndex;
}

// The index is not limited to m_nPartCount; stepping past it moves the position beyond the range.
double CProgressInterface::Step(int nParts)
{
    m_nPartIndex += nParts;
    return Publish();
}

double CProgressInterface::SetStep(int nIndex)
{
    m_nPartIndex = nIndex;
    return Publish();
}

// The cancel flag, the done flag and the result are left alone, so a cancelled object stays
// cancelled.
void CProgressInterface::Reset()
{
    SetProgressMessage("");
    m_stack.clear();
    m_dStep = 1.0;
    m_dBase = 0.0;
    m_nPartCount = 1;
    m_nPartIndex = 0;
    m_dWorkingPosition.store(0.0);
    m_dPosition.store(0.0);
}

// ---------------------------------------------------------------------------
// CMultithreadProgress

CMultithreadProgress::CMultithreadProgress(int nWorkers, int nTotal, Callback pfnCallback, void* pUserData)
    : CMultithreadProgressDlg(nWorkers), m_nTotal(nTotal), m_nWorkers(nWorkers > 0 ? nWorkers : 0),
      m_pThread(std::make_unique<CMProgressThread>()), m_pfnCallback(pfnCallback), m_pUserData(pUserData)
{
    m_pOwner = this;
    m_children.reserve(static_cast<size_t>(m_nWorkers));
    for (int i = 0; i < m_nWorkers; ++i)
        m_children.push_back(std::make_unique<CProgressInterface>(static_cast<CProgressInterface::Callback>(nullptr), nullptr, true));
}

CMultithreadProgress::~CMultithreadProgress()
{
    // The coordinating thread may still use the children until it is joined.
    m_pThread.reset();
    m_children.clear();
    m_pOwner = nullptr;
}

int CMultithreadProgress::Run()
{
    if (!m_pThread)
        return m_nResult.load();
    m_pThread->m_pOwner = this;
    m_pThread->Start();
    DoModal();
    if (!m_bDone.load())
        m_pThread.reset();
    return m_nResult.load();
}

CProgressInterface* CMultithreadProgress::GetChild(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_children.size())
        return nullptr;
    return m_children[static_cast<size_t>(nIndex)].get();
}

void CMultithreadProgress::ResetChild(int nIndex)
{
    if (CProgressInterface* pChild = GetChild(nIndex))
        pChild->Reset();
}

// The children are flagged too, so a worker that polls only its own child also sees the cancel.
void CMultithreadProgress::CancelAll()
{
    for (const auto& pChild : m_children)
        pChild->Cancel();
    m_bCancelled.store(true);
}

double CMultithreadProgress::GetOverallPosition()
{
    const int nTotal = m_nTotal.load();
    if (nTotal <= 0)
        return 0.0;
    const double dTotal = nTotal;
    double dPosition = m_nUnitsDone.load() / dTotal;
    for (const auto& pChild : m_children)
        dPosition += pChild->GetWorkingPosition() / dTotal;
    return dPosition;
}

void CMultithreadProgress::SetTextId(UINT nID)
{
    CString text;
    if (!text.LoadString(nID))
        text.Empty();
    SetProgressMessage(text);
}

} // namespace bv
