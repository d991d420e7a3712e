/*
 * Keeps one slot each for the progress runner, the two importers and the call observer, through
 * which the score model reaches code above it. Each setter swaps the slot's content and answers
 * the old one, so a caller can put it back later. The runner is held as a plain pointer that is
 * not deleted here, so its owner must keep it alive until it is replaced.
 */
#include "Score/Model/ScoreServices.h"

#include <utility>

namespace bv {

namespace scoreservices {

IScoreProgressRunner* g_pRunner = nullptr;

LegacyEnfImportHook& LegacyHook()
{
    // Built on the first call, so a setter that runs during static initialisation elsewhere still
    // finds a constructed hook.
    static LegacyEnfImportHook hook;
    return hook;
}

MusicXmlImportHook& MusicXmlHook()
{
    static MusicXmlImportHook hook;
    return hook;
}

ForwardCallObserver& Observer()
{
    static ForwardCallObserver observer;
    return observer;
}

} // namespace scoreservices

ForwardCallObserver SetForwardCallObserver(ForwardCallObserver observer)
{
    return std::exchange(scoreservices::Observer(), std::move(observer));
}

void ReportForwardCall(const char* pszName)
{
    if (const ForwardCallObserver& observer = scoreservices::Observer())
        observer(pszName);
}

IScoreProgressRunner* SetScoreProgressRunner(IScoreProgressRunner* pRunner)
{
    return std::exchange(scoreservices::g_pRunner, pRunner);
}

IScoreProgressRunner* GetScoreProgressRunner()
{
    return scoreservices::g_pRunner;
}

bool RunScoreProgressJob(const CString& strText, const ScoreProgressJob& job)
{
    // Calling an empty std::function would throw, so an empty job counts as failed.
    if (!job)
        return false;
    if (IScoreProgressRunner* pRunner = scoreservices::g_pRunner)
        return pRunner->Run(strText, job);
    return job(nullptr);
}

LegacyEnfImportHook SetLegacyEnfImporter(LegacyEnfImportHook hook)
{
    return std::exchange(scoreservices::LegacyHook(), std::move(hook));
}

const LegacyEnfImportHook& GetLegacyEnfImporter()
{
    return scoreservices::LegacyHook();
}

MusicXmlImportHook SetMusicXmlImporter(MusicXmlImportHook hook)
{
    return std::exchange(scoreservices::MusicXmlHook(), std::move(hook));
}

const MusicXmlImportHook& GetMusicXmlImporter()
{
    return scoreservices::MusicXmlHook();
}

CString TemplateResourcePath(const CString& strFileName)
{
    return CString(":/templates/") + strFileName;
}

} // namespace bv
