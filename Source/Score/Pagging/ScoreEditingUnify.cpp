// "Unify Score" from the editing context: the application's runner shows the
// dialog and runs the job; the context answers where its cursor is.
#include "ScoreEditingContext.h"

#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/WindowFunctions.h"

namespace bv {

namespace editingunify_detail {

UnifyScoreRunner& runner()
{
    static UnifyScoreRunner s_runner;
    return s_runner;
}

} // namespace editingunify_detail

UnifyScoreRunner SetUnifyScoreRunner(UnifyScoreRunner runner)
{
    UnifyScoreRunner previous = std::move(editingunify_detail::runner());
    editingunify_detail::runner() = std::move(runner);
    return previous;
}

INT_PTR ScoreEditingContext::RunUnifyScore()
{
    // A copy: the dialog's modal loop may replace the registration.
    const UnifyScoreRunner runner = editingunify_detail::runner();
    if (!runner || !m_pScore)
        return IDCANCEL;
    return runner(*this);
}

int ScoreEditingContext::GetCursorLineFirstBar()
{
    if (!EnsureCursor() || !m_pLine || !m_pPart)
        return -1;
    const CSystemManager* pGrid = m_pPart->GetManager();
    const CSystem* pFirst = m_pLine->FirstSystem();
    const int nIndex = pGrid && pFirst ? pGrid->IndexOfSystem(pFirst) : kNoGridIndex;
    return nIndex != kNoGridIndex ? nIndex : -1;
}

} // namespace bv
