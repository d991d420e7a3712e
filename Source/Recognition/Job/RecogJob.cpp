/*
 * Holds one engine factory and one dialog function for the whole program and routes recognition
 * requests through them. A job asks the factory for its engine when it is constructed and forwards
 * its calls to it, so the factory must be registered before the job is made.
 */
#include "Recognition/Job/RecogJob.h"

#include <utility>

namespace bv {

namespace recogjob_detail {

// Built on first use, so registration works even from another file's static initialiser.
RecogJobEngineFactory& factory()
{
    static RecogJobEngineFactory s_factory;
    return s_factory;
}

RecognitionDialog& dialog()
{
    static RecognitionDialog s_dialog;
    return s_dialog;
}

} // namespace recogjob_detail

RecogJobEngineFactory SetRecogJobEngineFactory(RecogJobEngineFactory factory)
{
    return std::exchange(recogjob_detail::factory(), std::move(factory));
}

CRecogJob::CRecogJob(CScore* pScore, CRecogList* pList, int nWorkers)
{
    // An empty factory, or one that returns null, leaves m_pEngine null, and Run then answers
    // false.
    if (const RecogJobEngineFactory& make = recogjob_detail::factory())
        m_pEngine = make(pScore, pList, nWorkers);
}

CRecogJob::~CRecogJob() = default;

bool CRecogJob::Run(IRecogWorkerProgress* pProgress)
{
    return m_pEngine && m_pEngine->Run(pProgress);
}

void CRecogJob::AttachResults(RecogSummary& summary)
{
    if (m_pEngine)
        m_pEngine->AttachResults(summary);
}

RecognitionDialog SetRecognitionDialog(RecognitionDialog dialog)
{
    return std::exchange(recogjob_detail::dialog(), std::move(dialog));
}

bool RunRecognitionDialog(CRecogList& list)
{
    const RecognitionDialog& dialog = recogjob_detail::dialog();
    return dialog && dialog(list);
}

bool IsRecognitionAvailable()
{
    return static_cast<bool>(recogjob_detail::factory());
}

bool RecognitionUpCallsSet()
{
    return recogjob_detail::factory() && recogjob_detail::dialog();
}

} // namespace bv
