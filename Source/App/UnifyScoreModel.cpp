/*
 * Translates the unify job's requests into calls on the system manager of a part, found afresh for
 * each call through the editing context. The context supplies cursor, current part and
 * transaction, and the model keeps only a reference to it, so the context must outlive the model.
 * A runner function builds such a model on the stack and starts the dialog; installing it lets
 * editing contexts call it through a function pointer.
 */
#include "UnifyScoreModel.h"

#include "ScoreProgressRunner.h"

#include "IO/Document/ScoreDocument.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <optional>

namespace bv {

// Null when the context has no score, the score has no such part or the part has no manager. The
// editing methods then do nothing, and the staff count is 0.
CSystemManager* CEditingContextUnifyModel::GridOf(int nPart) const
{
    CScore* pScore = m_context.GetScore();
    CPart* pPart = pScore ? pScore->GetPart(nPart) : nullptr;
    return pPart ? pPart->GetManager() : nullptr;
}

int CEditingContextUnifyModel::GetPartCount() const
{
    return m_context.GetPartCount();
}

int CEditingContextUnifyModel::GetStaffCount(int nPart) const
{
    const CSystemManager* pGrid = GridOf(nPart);
    return pGrid ? pGrid->GetStaffCount() : 0;
}

void CEditingContextUnifyModel::UpdateCursor()
{
    m_context.EnsureCursor();
}

int CEditingContextUnifyModel::GetCurrentPart() const
{
    return m_context.GetPartIndex();
}

EditTransaction* CEditingContextUnifyModel::GetTransaction()
{
    // The cursor is brought up to date first, because the current part is judged by it.
    if (!m_context.EnsureCursor() || !m_context.GetCurrentPart())
        return nullptr;
    return m_context.GetTransaction();
}

void CEditingContextUnifyModel::CleanUpStaves(EditTransaction& transaction, int nPart, int nPass,
                                              CProgressInterface* pProgress)
{
    CSystemManager* pGrid = GridOf(nPart);
    if (!pGrid)
        return;
    // The adapter exists only when there is progress to report, and is declared at this level so
    // that it outlives the calls that use pSteps. Without progress the manager gets null.
    std::optional<scoreprogress::ProgressCalls> calls;
    if (pProgress)
        calls.emplace(pProgress);
    IScoreProgress* pSteps = calls ? &*calls : nullptr;
    if (nPass == 0)
        pGrid->RemoveRepeatedKeys(&transaction, pSteps);
    else if (nPass == 1)
        pGrid->RemoveRedundantClefs(&transaction, pSteps);
}

void CEditingContextUnifyModel::UnifyKeySignaturesPerStaff(EditTransaction& transaction, int nPart)
{
    if (CSystemManager* pGrid = GridOf(nPart))
        pGrid->ResetStaffKeys(&transaction);
}

void CEditingContextUnifyModel::UnifyKeySignaturesPerSystem(EditTransaction& transaction, int nPart)
{
    if (CSystemManager* pGrid = GridOf(nPart))
        pGrid->UnifyBarKeys(&transaction);
}

void CEditingContextUnifyModel::UnifyTimeSignatures(EditTransaction& transaction, int nPart)
{
    if (CSystemManager* pGrid = GridOf(nPart))
        pGrid->UnifyTimeSignatures(&transaction);
}

void CEditingContextUnifyModel::UnifyClefSigns(EditTransaction& transaction, int nPart, bool bParseForChanges)
{
    if (CSystemManager* pGrid = GridOf(nPart))
        pGrid->ResetClefs(&transaction, bParseForChanges);
}

int CEditingContextUnifyModel::GetCursorLineFirstSystem(int nPart) const
{
    // The cursor's line says nothing about another part, so its first system is used.
    if (nPart != m_context.GetPartIndex())
        return 0;
    const int nFirst = m_context.GetCursorLineFirstBar();
    // A negative answer means no line was found: -1 becomes 0, while 12 is passed on unchanged.
    return nFirst >= 0 ? nFirst : 0;
}

void CEditingContextUnifyModel::UnifySpacing(EditTransaction& transaction, int nPart, int nReferenceSystem)
{
    if (CSystemManager* pGrid = GridOf(nPart))
        pGrid->CopyBarSettings(&transaction, pGrid->GetSystem(nReferenceSystem));
}

void CEditingContextUnifyModel::Repaginate(int nPart)
{
    CScore* pScore = m_context.GetScore();
    if (CPart* pPart = pScore ? pScore->GetPart(nPart) : nullptr)
        pPart->Repaginate();
}

INT_PTR RunUnifyScoreOnContext(ScoreEditingContext& context)
{
    CEditingContextUnifyModel model(context);
    CScore* pScore = context.GetScore();
    // Yields null for a missing document or one of another class; the job then runs without
    // setting a busy flag.
    auto* pDoc = pScore ? dynamic_cast<CBrevisto4Doc*>(pScore->GetDocument()) : nullptr;
    return RunUnifyScore(model, pDoc);
}

void InstallUnifyScoreRunner()
{
    SetUnifyScoreRunner(&RunUnifyScoreOnContext);
}

} // namespace bv
