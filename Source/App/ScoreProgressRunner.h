// Runs the score model's jobs (reading a score file, finding moved page
// images) behind the application's progress dialog.
#pragma once

#include "Score/Model/ScoreServices.h"

namespace bv {

class CScoreProgressRunner : public IScoreProgressRunner
{
public:
    // A CProgressInterface with the text runs the job; its answer is the
    // job's.
    bool Run(const CString& strText, const ScoreProgressJob& job) override;
};

// Makes the application's runner the score model's (once the application
// object exists); the removal puts back none.
void InstallScoreProgressRunner();
void RemoveScoreProgressRunner();

} // namespace bv
